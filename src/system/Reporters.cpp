/*
 * Sends diagnostics to stderr when tracing is on, and appends dated error lines to a log file in
 * the application folder. Printf, PlugTrace, Collapse, BigBadError and Avertissement all end in
 * TraceLine and do nothing while TraceEnabled is false. CommandeErreur and RozoErreur write the
 * log whether or not tracing is on, tagging each line with the document name stored by
 * SetNomDocumentErreur.
 */
#include "system/Reporters.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/DateTime.h"
#include "platform/EtatFil.h"
#include "platform/SpecialFolders.h"
#include "platform/Trace.h"

namespace {

namespace {

// What this unit keeps from one call to the next, on each thread.
struct EtatUnite {
  const char* gNomDocument = nullptr;
};

EtatUnite& etatUnite() { return BlocFil<EtatUnite>(); }

}  // namespace

// One line on stderr, newline added when the text has none.
void TraceLine(const char* format, va_list args) {
  // Longer text is cut at 8191 bytes.
  char line[8192];
  std::vsnprintf(line, sizeof line, format, args);
  size_t n = std::strlen(line);
  std::fputs(line, stderr);
  if (n == 0 || line[n - 1] != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

void Printf(const char* format, ...) {
  if (!TraceEnabled()) return;
  va_list args;
  va_start(args, format);
  TraceLine(format, args);
  va_end(args);
}

void PlugTrace(const char* format, ...) {
  if (!TraceEnabled()) return;
  va_list args;
  va_start(args, format);
  TraceLine(format, args);
  va_end(args);
}

void Collapse(const char* format, ...) {
  if (!TraceEnabled()) return;  // the sink drops it: spare the formatting
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  Printf("Tamrel QL : Collapse : %s", message);
}

// Goes through Collapse, so it is silent too while tracing is off.
void BigBadError(const char* sourceName, int16_t code) {
  char message[255];
  std::snprintf(message, sizeof message, "BIG_BAD_ERROR %s %d", sourceName ? sourceName : "", code);
  Collapse("%s", message);
}

// The two leading numbers are ignored.
void Avertissement(int16_t, int16_t, const char* format, ...) {
  if (!TraceEnabled()) return;
  char message[8192];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  PlugTrace("-- AVERTISSEMENT -- %s", message);
}

void RozoErreur(const char* message) {
  char text[255];
  std::snprintf(text, sizeof text, "ACAMERR: %s", message ? message : "");
  CommandeErreur(text);
}

int CommandeErreur(const char* message) {
  auto& etatU = etatUnite();
  // An absolute path: the log must not depend on, nor change, the current folder.
  std::string path = GetApplicationFolderPath();
  if (path.empty()) return 0;
  if (path.back() != '/') path += '/';
  path += "Selvane.err";
  // Appending keeps earlier entries.
  FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return 0;
  uint32_t secs = 0;
  GetDateTime(&secs);
  DateTimeRec d{};
  SecondsToDate(secs, &d);
  // Day/month/year and the time, then the document name in brackets and the message.
  std::fprintf(f, "%d/%d/%d %02d:%02d:%02d:[%s]:%s\n", d.day, d.month, d.year, d.hour, d.minute, d.second,
               etatU.gNomDocument ? etatU.gNomDocument : "", message ? message : "");
  // Gives fclose's result; an empty folder path or a failed open also gives 0.
  return std::fclose(f);
}

// Keeps the pointer, not a copy, so the text must stay valid for every later log line.
void SetNomDocumentErreur(const char* fileNameField) { etatUnite().gNomDocument = fileNameField; }
