#pragma once

#include <string>
#include <string_view>

// The controller's command texts, built in one place. A command goes out as its text
// followed by one CR (the line adds the CR when it sends a command); the frames of a
// section upload are raw bytes and carry their own CRs.
namespace commands {

inline constexpr char kCr = '\r';

std::string readSection(int section);                     // "#3R"
std::string writeSection(int section);                    // "#3W"
inline constexpr std::string_view kStartFrame = "\r<\r";  // before the section bytes
inline constexpr std::string_view kEndFrame = "\r>\r";    // after them
std::string readParameter(int recipe, int parameter);     // "#R 12 7"
// Recipe and value go out as the recipe file holds them, without any check of their form.
std::string writeParameter(std::string_view recipe, int parameter, std::string_view value);
inline constexpr std::string_view kMixLogProbe = "*3";
inline constexpr std::string_view kMixLogRequest = "*4";

// Answers the procedures compare whole lines against.
inline constexpr std::string_view kNotReady = "?10";
inline constexpr std::string_view kEndOfRecipe = "?12";
inline constexpr std::string_view kDataStart = "[";
inline constexpr std::string_view kDataEnd = "]";
inline constexpr std::string_view kSectionTaken = "!";
inline constexpr std::string_view kWriteTaken = "00";

// The command text with its CR, as one write puts it on the line.
std::string framed(std::string_view command);

}  // namespace commands
