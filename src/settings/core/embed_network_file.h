#pragma once
// An embedding network's Touchstone file read into its table: the program's network loader and
// the library's de-embedding reader, each with its own options. Apart from the enhancement
// panel's engine, so that the library, which has no such panel, links none of it.

#include <string>

#include "measfiles/core/touchstone.h"
#include "model/data_model.h"
#include "platform/dialogs.h"

namespace tam {

// The reading rules of an embedding network's file: the loader's own rows, the values in single
// precision, pairs through EnhanceEngine::MagAngToRI and DbAngToRI, no renormalisation.
TouchstoneOptions EmbedNetworkOptions();
// Reads an embedding network's file into a table, frequencies in single precision. A single row,
// or two rows at one frequency, leave the spline an interval of no width: a table of one or two
// rows shows the spline's box "Cubic Spline data error" (a longer one divides by zero first).
// Empty, or the failure's description.
std::string ReadEmbedNetworkTable(const std::string& path, const TouchstoneOptions& o, Dialogs& dialogs,
                                  EmbedNetworkTable& t);

} // namespace tam
