// The built-in English string table: every text the program shows, by its string-resource id.
#pragma once

#include <vector>

// The text of an id, or nullptr when the table has none. Texts live for the whole run.
const char* LoadResourceString(unsigned id);

// Every id the table holds, ascending.
std::vector<unsigned> ResourceStringIds();
