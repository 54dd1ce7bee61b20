// What a conversion throws: the error's text is the message for the user.
#pragma once

#include <stdexcept>

namespace zv::engine {

// Errors inside a running conversion: a message text only.
class TranscodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A bad option text: an unknown option, a missing or invalid value. Callers
// tell it apart from a failure of the conversion itself.
class TranscodeOptionError : public TranscodeError {
 public:
  using TranscodeError::TranscodeError;
};

}  // namespace zv::engine
