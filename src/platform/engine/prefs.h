// The persistent key-value preference store of one client (settings, coins, progress).
//
// Values are int, float or string. Changes are kept in memory and written to one file at the
// end of the frame that made them (or on Save), atomically: a temporary file is written and
// flushed, then renamed over the old one, so a crash leaves either the old or the new file.
// A file that cannot be read is moved aside with a "WARNING: " line and the store starts empty.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace mimicry {

class Preferences {
public:
    // `file` empty: memory only (tests, bots that keep nothing).
    explicit Preferences(std::string file = {});

    int GetInt(const std::string& key, int fallback = 0) const;
    float GetFloat(const std::string& key, float fallback = 0.f) const;
    std::string GetString(const std::string& key, const std::string& fallback = {}) const;
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Writes now if anything changed. Returns false (and logs) when the file cannot be written.
    bool Save();
    bool dirty() const { return dirty_; }
    const std::string& file() const { return file_; }

    // The default store folder: $XDG_DATA_HOME/mimicry or ~/.local/share/mimicry.
    static std::string DefaultDirectory();

private:
    using Value = std::variant<int, float, std::string>;
    void Load();

    std::string file_;
    std::map<std::string, Value> values_;
    bool dirty_ = false;
};

}  // namespace mimicry
