/*
 * Builds command texts by decimal concatenation, so readSection(3) gives "#3R". framed appends the
 * single CR that ends a command.
 */
#include "protocol/Commands.h"

namespace commands {

std::string readSection(int section) {
    return "#" + std::to_string(section) + "R";
}

std::string writeSection(int section) {
    return "#" + std::to_string(section) + "W";
}

std::string readParameter(int recipe, int parameter) {
    return "#R " + std::to_string(recipe) + " " + std::to_string(parameter);
}

std::string writeParameter(std::string_view recipe, int parameter, std::string_view value) {
    std::string text = "#R ";
    text += recipe;
    // writeParameter("12", 7, "5") gives "#R 12 7 5".
    text += " " + std::to_string(parameter) + " ";
    text += value;
    return text;
}

std::string framed(std::string_view command) {
    std::string bytes(command);
    bytes += kCr;
    return bytes;
}

}  // namespace commands
