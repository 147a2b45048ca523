#pragma once
// The engine's state on one thread. Every unit keeps what it carries from one
// call to the next in a block of its own (its record lives with it, in its
// layer); the thread's state holds one block per unit, made on its first use
// and given back when the thread ends. Each thread that runs requests has its
// own, so requests on two threads share only the process-wide caches.
#include <cstdint>

enum IdEtat : int {
  // -- blocks --
  kEtatRequete,
  kEtatImportMXLContainer,
  kEtatImportMusicXML,
  kEtatImportXMLBrowser,
  kEtatImportXMLDirections,
  kEtatImportXMLHarmonies,
  kEtatImportXMLLyrics,
  kEtatImportXMLNotations,
  kEtatImportXMLPagination,
  kEtatImportXMLPileNotes,
  kEtatImportXMLPortees,
  kEtatLayoutImpressionPartition,
  kEtatLayoutImprimante,
  kEtatLayoutModeGraphique,
  kEtatLayoutRegle,
  kEtatModelCvtTemps,
  kEtatModelLois,
  kEtatModelPreservePositions,
  kEtatModelRuban,
  kEtatModelTabEltMesure,
  kEtatModelTonalite,
  kEtatModelTonaliteMaths,
  kEtatModelVues,
  kEtatNotationAjusteCoules,
  kEtatNotationAlterations,
  kEtatNotationDessinMarks,
  kEtatNotationFormesCorps,
  kEtatNotationTraceLiaisons,
  kEtatPlatformColorIcons,
  kEtatPlatformDateTime,
  kEtatPlatformFonts,
  kEtatPlatformMemory,
  kEtatPlatformPictContext,
  kEtatPlatformPictPlay,
  kEtatPlatformPrinting,
  kEtatPlatformQDBits,
  kEtatPlatformQDPorts,
  kEtatPlatformQLRequest,
  kEtatPlatformResources,
  kEtatPlatformSpecialFolders,
  kEtatPlatformTextDraw,
  kEtatPlatformTrace,
  kEtatPluginGenerateurApercu,
  kEtatPluginPiloteRequete,
  kEtatSoundBaseSons,
  kEtatSoundCommandesFX,
  kEtatSoundDoubleBuffer,
  kEtatSoundFiltresVelocite,
  kEtatSoundFlux,
  kEtatSoundParamFX,
  kEtatSoundSCvtdgit,
  kEtatStafftypesPorteeKaraoke,
  kEtatStafftypesTablatureAccordeon,
  kEtatStafftypesTraceLigneTexte,
  kEtatSystemAr002,
  kEtatSystemBezier,
  kEtatSystemCouleurs,
  kEtatSystemDossiers,
  kEtatSystemHandles,
  kEtatSystemLZW,
  kEtatSystemPngCodec,
  kEtatSystemReporters,
  kEtatSystemResStrings,
  kEtatSystemScellement,
  kEtatSystemTempFiles,
  kEtatTextFontes,
  kEtatTextTextEncodings,
  kEtatTextUTFText,
  kEtatSystemPortLayer,
  kEtatImportXMLNotes,
  kEtatLayoutJustification,
  kEtatModelTempsJoue,
  kEtatTextExtendedTELayout,
  kEtatPlatformFiles,
  kEtatPlatformQDDraw,
  kEtatPlatformTELineBreak,
  kEtatPlatformUnicodeText,
  kEtatModelModeAffichagePartage,
  kEtatModelSGraphixPartage,
  kEtatSoundLanguesVoixPartage,
  kEtatSoundCommandesFXPartage,
  kEtatSoundBaseSonsPartage,
  kEtatSoundEffetsNumeriquesPartage,
  kEtatSoundLecturePartage,
  kEtatSoundFluxPartage,
  kEtatSoundFiltresVelocitePartage,
  kEtatSoundVoixFichiersPartage,
  kEtatSoundLyrastelPartage,
  kEtatSoundOrganeDigitPartage,
  kEtatSoundDoubleBufferPartage,
  kEtatSoundSINSTRUMPartage,
  kEtatTextUTFTextPartage,
  kEtatTextLangageParolesPartage,
  kEtatTextTextBoxPartage,
  kEtatTextFontesPartage,
  kEtatTextExtendedTEPartage,
  kEtatPlatformQuickDrawPartage,
  kEtatNotationAlterationsPartage,
  kEtatNotationQueuesPartage,
  kEtatNotationValeursNotesPartage,
  kEtatNotationDessinCorpsPartage,
  kEtatNotationNomsNotesPartage,
  kEtatNotationPlacementMarksPartage,
  kEtatNotationTaillesPorteePartage,
  kEtatNotationSCleGrafPartage,
  kEtatNotationSilencesFantomesPartage,
  kEtatNotationQrvLiaisonCoulePartage,
  kEtatNotationNupletsPartage,
  kEtatPluginGenerateurApercuPartage,
  kEtatPluginLectureDocumentPartage,
  kEtatLayoutZorodavaPartage,
  kEtatLayoutImprimantePartage,
  kEtatImportTABInternePartage,
  kEtatSystemResStringsPartage,
  kEtatSystemDonneesZorodavaPartage,
  kEtatSystemBezierPartage,
  kEtatSystemSplinesPartage,
  kEtatSystemDossiersPartage,
  kEtatSystemDonneesModeGraphiquePartage,
  kEtatSystemPackStreamsPartage,
  kEtatSystemTempFilesPartage,
  kEtatSystemIconesPartage,
  kEtatSystemPortLayerPartage,
  kEtatPlatformResourcesMagasin,
  kEtatImportLigneAccords,
  kEtatLayoutZorodavaOnsets,
  // -- end of blocks --
  kNbEtats
};

struct EtatFil {
  void* blocs[kNbEtats] = {};
  void (*rendBloc[kNbEtats])(void*) = {};
  // The order the blocks were made in, to give them back in reverse: a block
  // given back may still reach one made before it.
  int16_t ordre[kNbEtats] = {};
  int nbBlocs = 0;

  EtatFil() = default;
  EtatFil(const EtatFil&) = delete;
  EtatFil& operator=(const EtatFil&) = delete;
  ~EtatFil();
};

// The calling thread's state: one pointer in the static TLS block (the
// plug-in is loaded late, where only a few bytes of it are left), so that a
// block is three loads away. A thread starts on an empty state that is never
// written (every block missing): its first block makes its own.
extern thread_local EtatFil* etatFilCourant __attribute__((tls_model("initial-exec")));

// The calling thread's own state, made on its first use.
EtatFil& EtatDuFil();

// Makes a missing block of the calling thread: `cree` makes it, `rend` gives
// it back.
void* CreeBloc(int id, void* (*cree)(), void (*rend)(void*));

// A unit's block on this thread, made on its first use.
template <class T, IdEtat Id>
inline T& BlocEtat() {
  void* b = etatFilCourant->blocs[Id];
  if (__builtin_expect(b == nullptr, 0))
    b = CreeBloc(
        Id, [] { return static_cast<void*>(new T()); }, [](void* p) { delete static_cast<T*>(p); });
  return *static_cast<T*>(b);
}
