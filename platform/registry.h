#pragma once
// The key/value store that stands in for the system registry (used by the updater).
//
// Root folder: $ZEM_REGISTRY when set, else $XDG_DATA_HOME/zemadv/registry/ (~/.local/share/zemadv/registry/).
// A key path "A\B\C" is the file <root>/A/B/C.reg (names matched case-insensitively). The file is UTF-8
// text, one value per line, "name=value" (the first "=" ends the name; names compare case-insensitively
// in ASCII); other lines are ignored. Values are text. Writes replace the file in one step.
#include <string>

// Root folder in engine form with a trailing "\". 0, 1 when none can be found.
int regstore_root(std::u16string* out);
// Tests: use this Linux folder as the root (null: back to the environment).
void regstore_set_root(const char* native_folder);
// 0 and the value when the key file and the value exist; 1 otherwise (value then empty). Key paths with
// an absolute, "." or ".." part are refused.
int regstore_read(const char16_t* key, const char16_t* name, std::u16string* value);
// Sets the value, creating the key file and its folders when missing. Names with "=" or a line break and
// values with a line break are refused. 0, 1 on failure (the file is then unchanged).
int regstore_write(const char16_t* key, const char16_t* name, const char16_t* value);
