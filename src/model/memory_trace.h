#pragma once
// When a channel's memory trace is drawn: it holds data, taken from the parameter the channel
// shows now. The graph's memory drawing and the saving of memory math ask this one question.

#include "model/data_model.h"

namespace tam {

inline bool MemoryShown(const DisplayChannel& ch) {
    return ch.MemValid && ch.Parameter == ch.MemParameter;
}

} // namespace tam
