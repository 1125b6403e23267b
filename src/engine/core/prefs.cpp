/*
 * Holds typed key-value settings in memory and stores them as one JSON file. The constructor loads
 * the file, setters change only the map and mark it dirty, and Save writes everything out. Loading
 * is all or nothing, and saving replaces the file by a rename, so a failed write leaves the old
 * one in place.
 */
#include "platform/engine/prefs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "platform/log.h"

namespace mimicry {

namespace fs = std::filesystem;

std::string Preferences::DefaultDirectory() {
    // An empty variable counts as unset. Without HOME as well, the path is relative to the working
    // directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != 0) {
        return std::string(xdg) + "/mimicry";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.local/share/mimicry";
}

Preferences::Preferences(std::string file) : file_(std::move(file)) {
    // An empty file name means memory only: nothing is loaded, and Save succeeds without writing.
    if (!file_.empty()) Load();
}

void Preferences::Load() {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;  // first start: nothing stored yet
    std::stringstream ss;
    ss << in.rdbuf();
    in.close();
    // Stored as {"key": {"i": 1}} / {"f": 0.5} / {"s": "text"} so a float never reads back as an int.
    auto json = nlohmann::json::parse(ss.str(), nullptr, false);
    // Malformed text parses to a discarded value instead of throwing, and that is not an object
    // either.
    bool ok = json.is_object();
    std::map<std::string, Value> loaded;
    if (ok) {
        for (const auto& [key, entry] : json.items()) {
            // Exactly one type tag per entry. A single bad entry rejects the whole file, which is
            // why entries gather in a local map first.
            if (!entry.is_object() || entry.size() != 1) {
                ok = false;
                break;
            }
            if (entry.contains("i") && entry["i"].is_number_integer()) {
                loaded[key] = entry["i"].get<int>();
            } else if (entry.contains("f") && entry["f"].is_number()) {
                // Whole numbers are accepted here, so {"f": 2} loads as the float 2.0.
                loaded[key] = entry["f"].get<float>();
            } else if (entry.contains("s") && entry["s"].is_string()) {
                loaded[key] = entry["s"].get<std::string>();
            } else {
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        // Never overwrite what we could not read: move it aside for the player or a developer.
        const std::string aside = file_ + ".unreadable";
        std::error_code ec;
        fs::rename(file_, aside, ec);
        Logger::LogWarning("Preferences file " + file_ + " could not be read; moved it to " + aside +
                           " and started with defaults");
        return;
    }
    values_ = std::move(loaded);
}

// The stored type must match; nothing is converted. After SetFloat("volume", 0.5),
// GetInt("volume", 3) returns 3. The other getters work the same way.
int Preferences::GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* v = std::get_if<int>(&it->second)) return *v;
    return fallback;
}

float Preferences::GetFloat(const std::string& key, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* v = std::get_if<float>(&it->second)) return *v;
    return fallback;
}

std::string Preferences::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return fallback;
}

void Preferences::SetInt(const std::string& key, int value) {
    // Replaces the type along with the value, so a key holds one type at a time.
    values_[key] = value;
    dirty_ = true;
}
void Preferences::SetFloat(const std::string& key, float value) {
    values_[key] = value;
    dirty_ = true;
}
void Preferences::SetString(const std::string& key, const std::string& value) {
    values_[key] = value;
    dirty_ = true;
}
bool Preferences::HasKey(const std::string& key) const { return values_.count(key) != 0; }
void Preferences::DeleteKey(const std::string& key) {
    if (values_.erase(key) != 0) dirty_ = true;
}
void Preferences::DeleteAll() {
    values_.clear();
    dirty_ = true;
}

bool Preferences::Save() {
    if (file_.empty()) {
        dirty_ = false;
        return true;
    }
    // Starts as an object so that an empty map is written as {}; a default json value would be
    // null, which Load rejects.
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        if (auto* i = std::get_if<int>(&value)) json[key] = {{"i", *i}};
        if (auto* f = std::get_if<float>(&value)) json[key] = {{"f", *f}};
        if (auto* s = std::get_if<std::string>(&value)) json[key] = {{"s", *s}};
    }
    const std::string text = json.dump(1);
    std::error_code ec;
    // The error code is not examined, because a directory that could not be made shows up when
    // fopen fails.
    fs::create_directories(fs::path(file_).parent_path(), ec);
    // The temporary file sits beside the target, so the rename stays within one directory.
    const std::string temp = file_ + ".tmp";
    FILE* out = std::fopen(temp.c_str(), "wb");
    bool ok = out != nullptr;
    if (ok) {
        ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        // The call stands before "&& ok" so that it runs even after an earlier failure; in the
        // same way fclose is reached and the handle is released.
        ok = std::fflush(out) == 0 && ok;
        // Pushes the data to disk before the rename gives it the real name; otherwise a crash
        // could leave that name on incomplete content.
        ok = ::fsync(fileno(out)) == 0 && ok;
        ok = std::fclose(out) == 0 && ok;
    }
    // The rename is the commit point: before it the old file is intact, after it the new one is.
    if (ok) ok = std::rename(temp.c_str(), file_.c_str()) == 0;
    // The dirty flag is left as it was, so unsaved changes stay marked and a later Save can try
    // again.
    if (!ok) {
        Logger::LogWarning("Could not write preferences file " + file_);
        return false;
    }
    dirty_ = false;
    return true;
}

}  // namespace mimicry
