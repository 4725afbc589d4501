#pragma once

#include "protocol/RecipeBackup.h"
#include "protocol/Transfer.h"
#include "tests/protocol/RecipeController.h"
#include "tests/support/ByteFiles.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedLine.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>

// One recipe transfer between a temporary backup folder and a scripted controller, at the
// program's own timing on the virtual clock.
struct RecipeRun {
    TempDir dir;
    ScriptedLine line;
    RecordingView view;
    RecipeController controller;
    Transfer t{line, view, Timing::production()};

    RecipeRun() {
        view.folder = dir.path();
        t.folder = dir.path();
        line.controller = [this](const std::string& l) { return controller(l); };
    }
    RecipeRun(const RecipeRun&) = delete;
    RecipeRun& operator=(const RecipeRun&) = delete;

    std::filesystem::path file() const { return dir.path() / "Recipes.KVX"; }
    bool writeFile(const std::string& bytes) const { return bytefiles::write(file(), bytes); }
    Outcome backup(int maxRecipe) { return RecipeBackup(t, maxRecipe); }
};
