#pragma once
// A component keeps its mutable state in one record at namespace scope of its file. This puts such a record
// back as a fresh program has it: destroyed and built again value-initialised (zeroes, then the members'
// default values), in place, so a large record needs no temporary copy.
#include <memory>

template <class T>
void state_record_reset(T* record)
{
    std::destroy_at(record);
    std::construct_at(record);
}
