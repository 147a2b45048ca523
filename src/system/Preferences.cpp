/*
 * Puts the request's preferences record back to its built-in defaults.
 */
#include "system/Preferences.h"

#include "system/ContexteRequete.h"

void PreferencesParDefaut() { Requete().pref = kPreferencesDefaut; }
