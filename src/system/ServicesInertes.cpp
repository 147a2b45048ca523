/*
 * Gives each application service a body with no effect and a fixed answer, so that the shared
 * engine links and runs without the application. The setters keep nothing, so every getter paired
 * with a setter answers the same value whatever was set. Only MP3DecodeMemory and
 * SystemDependantBezierShape touch what their callers pass.
 */
#include "system/ServicesInertes.h"

bool IsFichierKaraokeMidi(const char*) { return false; }
bool IsFichierMidi(const char*) { return false; }
bool IsFichierCMF(const char*) { return false; }
bool IsFichierMod(const char*) { return false; }
bool IsFichierS3M(const char*) { return false; }
bool IsFichierBB(const char*) { return false; }
bool IsFichierMsf(const char*) { return false; }

// 0: no progress dialog is ever open, so the idle, text and maximum calls below have nothing to
// update.
int16_t IsOpenDialogueProgression() { return 0; }
void DoOuvreDialogueProgression(const char*, int32_t) {}
int16_t DoIdleDialogueProgression(int32_t) { return 0; }
void DoFermeDialogueProgression() {}
void SetMaxDialogueProgression(int32_t) {}
void SetTextDialogueProgression(const char*) {}
// 1 for every message, without showing it.
int16_t Confirmation(const char*) { return 1; }
// 0: the user never interrupts a long task.
int16_t BreakUtilisateurQuarvel() { return 0; }
void ErreurGraveVrac(int16_t) {}
void AvertissementVrac() {}
void InformationDebrayableVrac(int16_t) {}
// No front window exists; callers receive a null pointer.
void* GFrontWindow() { return nullptr; }
void FixeFormeCurseur(int16_t) {}
void AdjustMenus() {}
void ScriptTraceLog(const char*) {}
void SysBeep(int16_t) {}

void InvalideAireRegle(Document*) {}
void InvalideAireDocument(Document*) {}
void InvalideAirePistesNumeriques(Document*) {}
void RecalculeMaxScrollVert(Document*) {}
// 0: the window is never scrolled, so pixel positions need no offset.
int32_t GetPosPixelScroll() { return 0; }
void MarqueRegleSelonCibles() {}
void RetraceItemEnregistrement() {}
void ForceUpdatePaletteModePage() {}
void EviteAirePaletteStyle() {}
void SetStylePalette(const TextStyle*) {}
// 0: no harmonic palette is shown.
int16_t IsPaletteHarmonique() { return 0; }
int16_t GetGlobalPosCaseTablature() { return 0; }
// The position is dropped; GetGlobalPosCaseTablature still answers 0.
void SetGlobalPosCaseTablature(int16_t) {}
int16_t GetGlobalPosCordeTablature() { return 0; }
void SetGlobalPosCordeTablature(int16_t) {}
int16_t GetPaletteRangeeAccordeon() { return 0; }
void SetPaletteRangeeAccordeon(int16_t) {}
void SetPaletteTireAccordeon(int16_t) {}
int16_t IsPaletteTireAccordeon() { return 0; }
void SetPaletteSouffleHarmonica(int16_t) {}
int16_t IsPaletteSouffleHarmonica() { return 0; }
void SetPaletteEffetHarmonica(int16_t) {}
int16_t GetPaletteEffetHarmonica() { return 0; }
void AfficheCourbe(Partition**, int32_t) {}
void AfficheCourbeParamNote(Portee**, int32_t) {}

void GetStylePref(int16_t, TextStyle*) {}
// 0 for the font, size and face of every style number.
int16_t GetFontStylePref(int16_t) { return 0; }
int16_t GetSizeStylePref(int16_t) { return 0; }
int16_t GetFaceStylePref(int16_t) { return 0; }

void JeTePreviensPorteesEffacees() {}
void JeTePreviensLoisChangent() {}
void JeTePreviensDureeMusiqueChange() {}
void JeTePreviensGrilleAccordChange() {}
void JeTePreviensRuptureChange() {}
void JeTePreviensVueChange() {}
void SetGrilleAccordNonCalculee() {}
void FixePorteeModifiee() {}
int16_t AjusteAccompagnementQdSupprimePortee() { return 1; }
void DeleteMesuresPisteNumerique(Portee**, int16_t, int16_t) {}
void DeleteMesuresSelectionPisteNumerique(Partition**) {}
void SupprimePorteesVolatilesRythmes() {}
// 0: no accompaniment bar takes height.
int16_t CalculeHauteurBarreAccompagnement(Partition**) { return 0; }
void ClearPendingAccrochesAuto() {}
void MarqueAccrocheAutoDansBornes() {}
void FixeDefautAccrocheNote(Portee**, int32_t) {}
void FixeNoteNonGeleeTablature(Portee**, int32_t) {}
void LibereTabQuantizedPosPortee() {}
void SetDefaultParamGraceNote() {}
// 0 for any file name, without opening it.
int16_t CheckFichierListeObjet(const char*) { return 0; }
void CheckUTFString(char*) {}
void SetProblemeAffichageUnicode() {}

void PauseMusique() {}
void DePauseMusique() {}
// 0: a digital export is never in progress.
int16_t IsInExportNumerique() { return 0; }
void DoUpdateLyrastel() {}
int16_t OrganeMidiToInterface(int16_t) { return -1; }
void MeilleurOrganeSortie() {}
int16_t ChargeAccordeonPreset(const char*) { return 0; }
void ClavierReset() {}
void ClavierNoteOn(int16_t) {}
void ClavierNoteOff(int16_t) {}
int16_t IsClavierActive() { return 0; }
// Both answer 0 without any buffer being made.
int16_t InitDblBufferHD() { return 0; }
int16_t EndDblBufferHD() { return 0; }
int32_t MP3DecodeMemory(const void*, int32_t, int16_t (*)(const void*, int16_t), int16_t* channels, int32_t*) {
  // The channel count is written only when a pointer is given. The last pointer is never written
  // and feedBack is never called.
  if (channels) *channels = 0;
  return 0;
}
int16_t DecodePisteMp3(int32_t, int32_t, int32_t, int32_t) { return 0; }

// 0, so DrawSmoothLine in Splines.cpp always takes its pen-stroke branch.
int16_t SystemDependantCanDrawBezier() { return 0; }
void SystemDependantBezierShape(const BezierPoint* path, int32_t count, const BezierAttributs& attrs, float,
                                const RGBColor& color, int16_t, uint8_t flag) {
  CGrafPtr port = nullptr;
  // The fill goes to whatever port is current at the call.
  GetPort(&port);
  // A non-zero flag asks for anti-aliased edges.
  QDFillBezierPath(port, path, count, attrs, color, flag != 0);
}
