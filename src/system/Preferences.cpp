#include "system/Preferences.h"

#include "system/ContexteRequete.h"

Preferences& pref = contexteRequete.pref;

void PreferencesParDefaut() { pref = kPreferencesDefaut; }
