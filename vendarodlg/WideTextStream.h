#pragma once
// Where the log routines write wide text: the session log file, or a test's buffer. Writes go
// straight through, so there is nothing to flush.
#include <string_view>

class WideTextStream {
 public:
  virtual ~WideTextStream() = default;
  virtual void Write(std::u16string_view text) = 0;
  // False while the stream cannot take text (a log file that is not open).
  virtual bool Good() const = 0;
};
