#pragma once
// The configuration tables by field name. Every record of Classes/component/config.h is described here with
// the names of its fields; offsets, types and array sizes come from the structs themselves (offsetof,
// decltype), so a name always lands where the game reads it. Fields named reserved_N, and the unused bytes
// of shared records, are left out: no name reaches them.
//
// A field path names a table, then fields and indexes: "title.items[0][8].x", "game.log.font",
// "system.message_dialog.button_looks[2]".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace datatool {

enum class CfgKind : uint8_t { I8, U8, I16, U16, I32, U32, F32, TEXT, RECORD };

struct CfgRecord;

struct CfgField {
    const char* name;
    size_t offset;            // in its record
    CfgKind kind;
    int rank;                 // array dimensions (a text's own length not counted)
    uint32_t dims[3];         // their extents, outermost first
    size_t element;           // bytes of one element: a scalar, a text (its length) or a record
    const CfgRecord* record;  // the element's record (kind RECORD)
};

struct CfgRecord {
    const char* name;
    size_t size;
    std::vector<CfgField> fields;
};

struct CfgTable {
    const char* name;  // "system", "title", "music0", ...
    int index;         // 0-21
    const CfgRecord* record;
};
// Every table but the message texts (table 1, written by "text" lines).
const std::vector<CfgTable>& cfg_tables();
const CfgTable* cfg_find_table(const std::string& name);

// One scalar or text of a record.
struct CfgLeaf {
    size_t offset;  // in the table record
    CfgKind kind;
    size_t size;    // bytes
};

// What a path names. A path that ends with an index names that element and the ones after it in its
// array (a text: that text alone); any other path names its field whole.
struct CfgPlace {
    const CfgTable* table = nullptr;
    size_t offset = 0;  // where the named part starts in the table record
    size_t size = 0;    // bytes it spans
    CfgKind kind = CfgKind::RECORD;
    const CfgRecord* record = nullptr;
    size_t element = 0;
    int rank = 0;              // array dimensions left below the last step
    bool ends_with_index = false;
    bool single_text() const { return kind == CfgKind::TEXT && rank == 0; }  // one text, indexed or not
    bool single_record(const CfgRecord* r) const { return kind == CfgKind::RECORD && record == r && rank == 0; }
};

using CfgEval = std::function<bool(const std::string& expression, int64_t* value)>;

// Resolves "table.field[i].field..."; false with the reason in *why.
bool cfg_resolve(const std::string& path, const CfgEval& eval, CfgPlace* place, std::string* why);
// The named scalars and texts inside a place, in layout order.
std::vector<CfgLeaf> cfg_leaves(const CfgPlace& place);
// Whether v fits a scalar of that kind.
bool cfg_value_fits(CfgKind kind, int64_t v);
const char* cfg_kind_name(CfgKind kind);

// Calls visit for every run of a table record, with the path of the run's first element: one scalar, the
// scalars of an innermost array, one text, or one small record of scalars alone (a rectangle, an alignment
// code, a picture variant), whose leaves read best together.
struct CfgRun {
    std::string path;  // "title.button_kind[0]" for the whole array, "title.hover_sound" for one scalar
    size_t offset;
    CfgKind kind;      // RECORD for a small record
    size_t size;       // bytes of one element
    uint32_t count;    // elements in the run
    const CfgRecord* record;
};
void cfg_walk(const CfgTable& table, const std::function<void(const CfgRun&)>& visit);

// The records of the screens' shared pieces, for the "item" line.
const CfgRecord* cfg_hit_area_record();

}  // namespace datatool
