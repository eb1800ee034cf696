// The XML stream over expat: callbacks turned into handler calls, and a handler's
// exception carried out of the C parser instead of through it.
#include "XmlReadStream.h"

#include <expat.h>

namespace xlsx::detail {

struct XmlStream::Impl {
  XML_Parser parser = nullptr;
  XmlHandler* handler = nullptr;
  std::exception_ptr failure;

  template <typename F>
  static void Call(void* data, F f) {
    auto* self = static_cast<Impl*>(data);
    // Expat may still deliver a callback after being stopped, such as the end of an empty element;
    // the handler must not see it.
    if (self->failure) return;
    try {
      f(*self->handler);
    } catch (...) {
      self->failure = std::current_exception();
      // XML_FALSE makes the stop final rather than a pause, so XML_Parse then returns an error
      // status.
      XML_StopParser(self->parser, XML_FALSE);
    }
  }
  static void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    Call(data, [&](XmlHandler& h) { h.Start(LocalNameOf(name), attributes); });
  }
  static void OnEnd(void* data, const XML_Char* name) {
    Call(data, [&](XmlHandler& h) { h.End(LocalNameOf(name)); });
  }
  static void OnText(void* data, const XML_Char* text, int length) {
    // Expat's text has no terminating null, so the length must go with it.
    Call(data, [&](XmlHandler& h) { h.Text(std::string_view(text, static_cast<size_t>(length))); });
  }

  bool Result(XML_Status status) {
    // Checked before the status, since a stopped parse also reports an error. The failure stays
    // set, so a later call throws it again.
    if (failure) std::rethrow_exception(failure);
    return status == XML_STATUS_OK;
  }
};

XmlStream::XmlStream(XmlHandler& handler) : impl_(std::make_unique<Impl>()) {
  impl_->parser = XML_ParserCreate("UTF-8");
  // Throwing here skips the destructor, so XML_ParserFree never gets this null.
  if (!impl_->parser) throw std::bad_alloc();
  impl_->handler = &handler;
  XML_SetUserData(impl_->parser, impl_.get());
  XML_SetElementHandler(impl_->parser, &Impl::OnStart, &Impl::OnEnd);
  XML_SetCharacterDataHandler(impl_->parser, &Impl::OnText);
}

XmlStream::~XmlStream() { XML_ParserFree(impl_->parser); }

bool XmlStream::Feed(const char* data, size_t size) {
  return impl_->Result(XML_Parse(impl_->parser, data, static_cast<int>(size), XML_FALSE));
}

// The empty last piece lets expat reject input that ended early, for instance with an element
// still open.
bool XmlStream::Finish() { return impl_->Result(XML_Parse(impl_->parser, nullptr, 0, XML_TRUE)); }

std::string XmlStream::Error() const {
  return std::string(XML_ErrorString(XML_GetErrorCode(impl_->parser))) + " at line " +
         std::to_string(XML_GetCurrentLineNumber(impl_->parser));
}

std::string_view LocalNameOf(std::string_view name) {
  // For "x:row" the colon is at 1, which leaves "row".
  size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

const char* Attribute(const char** attributes, std::string_view local) {
  // Names sit at even positions, values after them; the first match wins, and a null array gives
  // null.
  for (const char** a = attributes; a && a[0]; a += 2)
    if (LocalNameOf(a[0]) == local) return a[1];
  return nullptr;
}

}  // namespace xlsx::detail
