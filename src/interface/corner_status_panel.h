// The corner list of short-lived announcements: who captured whom, who escaped.
#pragma once

#include <string>

#include "platform/engine.h"

namespace mimicry {

class CanvasGroup;
class Image;
class Text;

// One announcement. Widgets are found by child name when the file does not set them.
class CornerStatusPanelEntry : public Component {
    MIMICRY_COMPONENT(CornerStatusPanelEntry)
public:
    Text* _subjectText = nullptr;     // "Subject"
    Text* _objectText = nullptr;      // "Object"
    Image* _capturedImage = nullptr;  // "CapturedImage"
    Text* _escapedText = nullptr;     // "Escaped"
    // The last part of its life the entry fades out (its CanvasGroup, added when missing).
    float _fadeTime = 0.5f;
    float _lifetime = 3.f;

    void Bind();
    void OnCreate() override { Bind(); }
    void OnUpdate() override;

private:
    float _age = 0.f;
};

class CornerStatusPanel : public Component {
    MIMICRY_COMPONENT(CornerStatusPanel)
public:
    std::string _entryTemplate = "UI/CornerStatusEntry";
    float _entryDuration = 3.f;

    // Nothing happens while the panel is hidden. Each returns the new entry, or null.
    CornerStatusPanelEntry* AddCapturedEntry(const std::string& capturer, const std::string& capturedProp);
    CornerStatusPanelEntry* AddEscapedEntry(const std::string& escapeeName);

private:
    CornerStatusPanelEntry* MakeEntry();
};

}  // namespace mimicry
