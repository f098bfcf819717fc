// What a collection action reads: the files a walk of its paths finds, and
// the name list. The command line reports failures on standard error; a
// window collects them.
#pragma once

#include <functional>
#include <string>

#include "Charset.h"
#include "InputWalk.h"
#include "NameTable.h"

namespace sonafex {

class Failure;

/// The sentence for a library or semantic file that could not be opened or
/// read: the path made absolute and the system's words.
std::string readFailureSentence(const std::string& path, const Failure& failure);

class CollectionSource {
 public:
  virtual ~CollectionSource() = default;
  virtual const NameTable& nameTable() const = 0;
  virtual const TextConverter& converter() const = 0;
  /// Calls visit for each file of the walk; a folder that cannot be read is reported.
  virtual void walkInputs(bool withSemanticFiles, const InputWalk::Visit& visit) = 0;
  /// Runs read with the file's failures (open or read) reported, not thrown.
  virtual void readReporting(const std::string& path, const std::function<void()>& read) = 0;
};

}  // namespace sonafex
