// UTF-16 text as Qt's strings.
#pragma once
#include <QString>
#include <string_view>

namespace spritekern {

inline QString ToQString(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

}  // namespace spritekern
