/*
 * Turns an AMF value into text by its tag, calling itself for the members of an object in index
 * order, so {a:1,b:{c:true}} shows the nesting.
 */
#include "publish/testsupport/AmfText.h"

#include <cstdio>

#include "publish/rtmpclient/AmfObject.h"

namespace publishtest {

using rtmpclient::AmfObject;
using rtmpclient::AmfValue;

std::string DescribeAmf(const AmfValue& value) {
  char number[64];
  switch (value.tag()) {
    case AmfValue::kNumber:
      std::snprintf(number, sizeof number, "%g", value.getNumber());
      return number;
    case AmfValue::kDate:
      std::snprintf(number, sizeof number, "date:%.0f", value.getNumber());
      return number;
    case AmfValue::kBoolean:
      return value.getBoolean() ? "true" : "false";
    case AmfValue::kString:
      return value.getString();
    case AmfValue::kNull:
      return "null";
    default:
      break;
  }
  // Tags without a case above end up here: those that yield an object are listed, the others read
  // "undefined".
  AmfObject* object = value.getObject();
  if (!object) return "undefined";
  std::string text = "{";
  for (int32_t i = 0; i < object->count(); ++i) {
    if (i) text += ',';
    text += object->nameAt(i).c_str();
    text += ':';
    text += DescribeAmf(object->valueAt(i));
  }
  return text + "}";
}

}  // namespace publishtest
