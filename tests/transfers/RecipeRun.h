#pragma once

#include "ByteFiles.h"
#include "RecipeBackup.h"
#include "RecipeController.h"
#include "RecordingView.h"
#include "ScriptedLine.h"
#include "TransferState.h"

#include <QTemporaryDir>

#include <filesystem>
#include <string>

// One recipe transfer between a temporary backup folder and a scripted controller, at the
// program's own timing on the virtual clock.
struct RecipeRun {
    QTemporaryDir dir;
    ScriptedLine line;
    RecordingView view;
    RecipeController controller;
    Transfer t{line, view, Timing::production()};

    RecipeRun() {
        view.folder = std::filesystem::path(dir.path().toStdString());
        line.controller = [this](const std::string& l) { return controller(l); };
    }
    RecipeRun(const RecipeRun&) = delete;
    RecipeRun& operator=(const RecipeRun&) = delete;

    std::filesystem::path file() const {
        return std::filesystem::path(dir.path().toStdString()) / "Recipes.KVX";
    }
    bool writeFile(const std::string& bytes) const { return bytefiles::write(file(), bytes); }
    Outcome backup(int maxRecipe) {
        t.state.MaxRecipe = maxRecipe;
        return RecipeBackup(t);
    }
};
