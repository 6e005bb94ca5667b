// The built-in English string table: every text the program shows, by its string-resource id.
#pragma once

// The text of an id, or nullptr when the table has none. Texts live for the whole run.
const char* LoadResourceString(unsigned id);
