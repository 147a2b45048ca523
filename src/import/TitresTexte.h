#pragma once
// The titles of a text-format import (ABC, tablature text).
#include <string>

struct Document;

// The titles' styles: the title large and centred, the composer on the
// right, the comments on the left, at their sizes on the printed page.
void StyleTitresTexte(Document* doc);
// The title, composer and comments texts (cut to what a title holds); the
// composer and the comments stand under the title, a millimetre clear of it.
void FixeTitresTexte(Document* doc, const std::string& titre, const std::string& compositeur,
                     const std::string& commentaires);
