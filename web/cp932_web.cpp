// platform/cp932.h for the browser: the build-time table instead of iconv.
#include "platform/cp932.h"

#include "web/cp932_table.h"

namespace cp932 {

std::optional<std::string> FromUtf8(const std::string& utf8, std::string* unencodable) {
  return cp932_table::FromUtf8(utf8, unencodable);
}

std::optional<std::string> ToUtf8(const std::string& bytes) { return cp932_table::ToUtf8(bytes); }

std::size_t EncodedLength(const std::string& utf8) { return cp932_table::EncodedLength(utf8); }

}  // namespace cp932
