// XML read as a stream: the parts of a workbook that grow with its grid (sheets and
// shared strings) are parsed piece by piece as they come out of the archive, so
// that reading one never holds the part, or a tree of it, whole.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace xlsx::detail {

// What a stream reports: elements by their local name (any prefix dropped) with
// their attributes as name, value pairs ending in null, and character data in
// pieces. A handler may throw; the parse then stops and the exception comes out of
// Feed or Finish.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void Start(std::string_view local, const char** attributes) = 0;
  virtual void End(std::string_view local) = 0;
  virtual void Text(std::string_view text) = 0;
};

class XmlStream {
 public:
  explicit XmlStream(XmlHandler& handler);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  // Each throws the handler's exception, or returns false with Error() set when the
  // text is not well-formed XML.
  bool Feed(const char* data, size_t size);
  bool Finish();
  std::string Error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string_view LocalNameOf(std::string_view name);
// The value of the attribute with that local name, or null.
const char* Attribute(const char** attributes, std::string_view local);

}  // namespace xlsx::detail
