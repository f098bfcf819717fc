/*
 * Fills a list of names from a text file, one entry per line in file order, and looks them up by
 * number. Loading appends, so names already held keep their numbers.
 */
#include "SemanticNameList.h"

#include <new>
#include <stdexcept>

#include "Failures.h"
#include "TextReader.h"

namespace sonafex {

void SemanticNameList::append(std::string name) {
  try {
    names_.push_back(std::move(name));
  } catch (const std::bad_alloc&) {
    throw EOutOfResources();
  } catch (const std::length_error&) {
    throw EOutOfResources();
  }
}

const std::string& SemanticNameList::at(std::size_t index) const {
  if (index >= names_.size()) throw EStringListError(static_cast<long long>(index));
  return names_[index];
}

const std::string& SemanticNameFor(const SemanticNameList& list, unsigned number) {
  // Static, because the reference returned must outlive the call.
  static const std::string none = "None";
  // With three names, number 3 gives index 2, and number 4 asks for index 3 and throws.
  return number == 0 ? none : list.at(number - 1);
}

void LoadSemanticNames(SemanticNameList& list) {
  LoadSemanticNamesFrom(list, kSemanticNamesFile);
}

void LoadSemanticNamesFrom(SemanticNameList& list, const std::string& path) {
  TextReader reader(path);
  while (!reader.atEnd()) {
    std::string line;
    try {
      line = reader.readLine();
    } catch (const std::bad_alloc&) {
      throw EOutOfResources();
    } catch (const std::length_error&) {
      throw EOutOfResources();
    }
    list.append(std::move(line));
  }
  // Closed here because the destructor would ignore a failed close.
  reader.close();
}

}  // namespace sonafex
