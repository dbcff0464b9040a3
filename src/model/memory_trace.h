#pragma once
// When a channel's memory trace takes part in what the channel shows: it holds data, taken from
// the parameter the channel shows now. The memory drawing, memory math and the saving of memory
// math all ask this one question, so S21 is never combined with a memory of S11.

#include "model/data_model.h"

namespace tam {

inline bool MemoryShown(const DisplayChannel& ch) {
    return ch.MemValid && ch.Parameter == ch.MemParameter;
}

} // namespace tam
