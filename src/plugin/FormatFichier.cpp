/*
 * Decides a file's format, first from a four-byte magic read at the start of the request's stream,
 * then from checks on its name, and gives each format a readable name for messages. The magic
 * reader always rewinds the stream to its start, so the checks that follow find it unmoved. A
 * ".bak" name is judged by the name beneath it.
 */
#include "plugin/FormatFichier.h"

#include "import/MusicXML.h"
#include "system/ContexteRequete.h"
#include "system/Dossiers.h"
#include "system/QrvFiles.h"
#include "system/ServicesInertes.h"

namespace {

// Four bytes as a big-endian value, and the stream back at its start. A file
// shorter than four bytes carries no magic.
bool LitMagie(uint32_t* magie) {
  // Bytes 0x51 0x52 0x56 0x4C accumulate into 0x5152564C, the first byte ending highest.
  uint32_t v = 0;
  bool complet = true;
  for (int i = 0; i < 4; i++) {
    const int16_t c = Requete().ReadCar();
    // A negative character means the stream ended: the bytes read so far stay in v and false is
    // returned.
    if (c < 0) {
      complet = false;
      break;
    }
    v = (v << 8) | uint32_t(c);
  }
  // Rewound even after a short read, so every caller starts again at byte 0.
  SetPos(0);
  *magie = v;
  return complet;
}

}  // namespace

bool IsFichierABC(const char* name) { return cmp_extension(name, "abc") != 0; }

bool IsFichierTab(const char* name) {
  return cmp_extension(name, "tab") || cmp_extension(name, "txt") || cmp_extension(name, "btab");
}

int32_t DetermineFormatFichier(const char* name) {
  // A null name is treated as empty, which matches no extension, leaving the magic to decide.
  if (!name) name = "";
  // "tune.abc.bak" is judged as "tune.abc" and gives ABC; a name with no known format beneath
  // stays a backup.
  if (cmp_extension(name, "bak")) {
    char reste[kTailleNomFichier];
    extrait_extension(name, reste, nullptr);
    const int32_t format = DetermineFormatFichier(reste);
    return format == kFormatInconnu ? kFormatBak : format;
  }
  uint32_t magie;
  // The magic outranks any extension; each read starts at byte 0, so both tests see the same four
  // bytes.
  if (LitMagie(&magie) && magie == FourCC("DIZA")) return kFormatQuarvelDiza;
  if (LitMagie(&magie) && magie == FourCC("QRVL")) return kFormatQuarvel;

  // The first match wins, so karaoke MIDI is tested before plain MIDI.
  if (IsFichierKaraokeMidi(name)) return kFormatKaraokeMidi;
  if (IsFichierMidi(name)) return kFormatMidi;
  if (IsFichierCMF(name)) return kFormatCMF;
  if (IsFichierMod(name)) return kFormatMod;
  if (IsFichierS3M(name)) return kFormatS3M;
  if (IsFichierABC(name)) return kFormatABC;
  if (IsFichierBB(name)) return kFormatBB;
  if (IsFichierTab(name)) return kFormatTab;
  if (IsFichierMsf(name)) return kFormatMsf;
  if (IsFichierXML(name)) return kFormatXML;
  if (IsFichierMXL(name)) return kFormatMXL;
  if (IsFichierXMLCompresse(name)) return kFormatXMLCompresse;

  // Formats known only by extension, tested last.
  if (cmp_extension(name, "mp3")) return kFormatMp3;
  if (cmp_extension(name, "aif")) return kFormatAiff;
  if (cmp_extension(name, "wav")) return kFormatWave;
  if (cmp_extension(name, "brt")) return kFormatBrt;
  if (cmp_extension(name, "pdf")) return kFormatPDF;
  if (cmp_extension(name, "sta")) return kFormatSta;
  return kFormatInconnu;
}

const char* NomFormatFichier(int32_t format) {
  switch (format) {
    case kFormatQuarvel:
    case kFormatQuarvelDiza: return "native document";
    case kFormatMidi: return "MIDI file";
    case kFormatKaraokeMidi: return "karaoke MIDI file";
    case kFormatCMF: return "CMF file";
    case kFormatABC: return "ABC tune";
    case kFormatTab: return "tablature text";
    case kFormatMsf: return "MSF file";
    case kFormatBak: return "backup file";
    case kFormatAiff: return "AIFF sound";
    case kFormatWave: return "WAVE sound";
    case kFormatBB: return "BB file";
    case kFormatBrt: return "BRT file";
    case kFormatMod: return "MOD module";
    case kFormatS3M: return "S3M module";
    case kFormatMp3: return "MP3 sound";
    case kFormatSta: return "STA file";
    case kFormatXML: return "MusicXML";
    case kFormatXMLCompresse: return "compressed MusicXML";
    case kFormatMXL: return "zipped MusicXML";
    case kFormatPDF: return "PDF";
    // Any number not listed, kFormatInconnu included, gets this text.
    default: return "unknown format";
  }
}
