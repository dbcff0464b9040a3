#pragma once
// Taking the instrument into use once the link is open: two resets, the synthesiser state and
// reference word, then the VCO and level tables from its stored memory.

namespace tam {

class Session;

// No answer is examined: a silent instrument runs the whole sequence, and the tables keep what
// the reads returned. True when every table came back whole; otherwise no plan is written from
// them (`ReadShort`) until a later initialisation reads them whole.
bool InitInstrument(Session& s);

} // namespace tam
