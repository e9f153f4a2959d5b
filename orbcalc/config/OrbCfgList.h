// The connection list: which control is kept in which storage parameter.
// Each entry is three consecutive lines:
//   "Comp:" + component name      (found by exact comparison, with case)
//   "Param:" + parameter name     (taken by position, prefix not checked)
//   "Prop:" + qualifier           (taken by position, prefix not checked)
#pragma once

#include <string>

#include "orbcalc/platform/Classes.h"

namespace orb {

// Enters or updates the entry of CompName: appends its "Comp:" line when
// missing, then replaces (or appends) the two lines below it.
void SetConnectEntry(TStrings& List, const std::string& CompName, const std::string& ParamName,
                     const std::string& Prop);
// The parameter name of CompName's entry (its second line without the first
// six characters); "" when there is no entry or no second line.
std::string GetConnectParam(const TStrings& List, const std::string& CompName);
// The qualifier of CompName's entry (its third line without the first five
// characters); "" when there is no entry or no third line.
std::string GetConnectProp(const TStrings& List, const std::string& CompName);

}  // namespace orb
