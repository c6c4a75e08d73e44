#pragma once
// A query's parameter list as the definitions write it, one vocabulary for
// the forms' queries and the reports' alike:
//
//   ParamData = <
//     item
//       DataType = ftString
//       Name = "P_CDFILIAL"
//       ParamType = ptUnknown
//     end>
//
// DataType takes the layer's types and the names the definitions may give
// their nearest kind (ftSmallint is an integer, ftBCD an exact amount,
// ftWideString a text, ...); Size is passed over; Value gives the parameter
// a value.
#include <string>

#include "Db.h"
#include "Properties.h"

struct ParamDataType {
  static constexpr TPropInfo::Phase phase = TPropInfo::Phase::Value;
  TParams Read(const TDefValue& v, TReadContext& ctx, const std::string& prop) const;
  std::string Write(const TParams& ps) const;
};
