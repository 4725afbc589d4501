#pragma once

#include <string>
#include <string_view>

// Between the form's UTF-8 text and the wide text of the Windows API. Thread: any.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// Every line break ("\n", "\r" or "\r\n") as "\r\n", the only one an edit control shows.
std::wstring withCrLf(std::wstring_view text);
