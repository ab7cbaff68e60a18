// The check of a saved message window record, apart from the window's code so that a reader of save files
// (the data tool) needs only the record's layout.
#include <cstring>

#include "Classes/script/message_window.h"
#include "engine/script/script_vm.h"

const char* msgwin_validate_record(const MSGWIN_RECORD* r)
{
    if (msg_validate_state(&r->state) != 0) return "message state damaged";
    if (r->owner_thread < -1 || r->owner_thread >= VM_THREAD_COUNT) return "message thread out of range";
    if (r->indent_count < 0 || r->indent_count > int32_t(sizeof r->indents / sizeof r->indents[0]))
        return "message indent count out of range";
    if (!std::memchr(r->name.name, 0, sizeof r->name.name)) return "name plate text not terminated";
    return nullptr;
}
