/*
 * Builds short-lived announcement rows under the panel from one template. AddCapturedEntry and
 * AddEscapedEntry both go through MakeEntry, which instantiates the row, binds its widgets and
 * schedules its destruction; they then choose which parts show and fill in the names. Each row
 * fades itself in its own OnUpdate, timed to end with that destruction.
 */
#include "interface/corner_status_panel.h"

#include <algorithm>

#include "platform/ui.h"

namespace mimicry {
namespace {

template <class T>
T* ChildComponent(Transform& root, const char* name) {
    // Gives null both when no child has the name and when the child lacks the component; Show and
    // the text setters here accept null.
    Transform* child = root.FindDeep(name);
    return child != nullptr ? child->gameObject().GetComponent<T>() : nullptr;
}
template <class T>
void Show(T* widget, bool on) {
    if (widget != nullptr) widget->gameObject().SetActive(on);
}

}  // namespace

void CornerStatusPanelEntry::Bind() {
    // Fields that are already set are kept, which also makes it harmless that Bind can run twice,
    // from OnCreate and from MakeEntry.
    if (_subjectText == nullptr) _subjectText = ChildComponent<Text>(transform(), "Subject");
    if (_objectText == nullptr) _objectText = ChildComponent<Text>(transform(), "Object");
    if (_capturedImage == nullptr) _capturedImage = ChildComponent<Image>(transform(), "CapturedImage");
    if (_escapedText == nullptr) _escapedText = ChildComponent<Text>(transform(), "Escaped");
}

void CornerStatusPanelEntry::OnUpdate() {
    _age += world().time().deltaTime;
    const float left = _lifetime - _age;
    // Leaves before the division below when there is no fade time. With a lifetime of 3 and a fade
    // of 0.5, nothing changes until age 2.5; at age 2.75, left is 0.25 and alpha is 0.5.
    if (left > _fadeTime || _fadeTime <= 0.f) return;
    CanvasGroup* group = GetComponent<CanvasGroup>();
    if (group == nullptr) group = &gameObject().AddComponent<CanvasGroup>();
    group->alpha = std::clamp(left / _fadeTime, 0.f, 1.f);
}

CornerStatusPanelEntry* CornerStatusPanel::MakeEntry() {
    if (!gameObject().activeInHierarchy()) return nullptr;
    GameObject* go = world().Instantiate(_entryTemplate, {0, 0, 0}, {1, 0, 0, 0}, &transform());
    if (go == nullptr) return nullptr;
    auto* entry = go->GetComponent<CornerStatusPanelEntry>();
    // A template without the entry component still works: one is added, and Bind finds the widgets
    // by child name.
    if (entry == nullptr) entry = &go->AddComponent<CornerStatusPanelEntry>();
    entry->Bind();
    // Has to equal the delay given to Destroy below, or the row would vanish before its fade ends
    // or linger after it.
    entry->_lifetime = _entryDuration;
    go->SetActive(true);
    world().Destroy(*go, _entryDuration);
    return entry;
}

CornerStatusPanelEntry* CornerStatusPanel::AddCapturedEntry(const std::string& capturer, const std::string& capturedProp) {
    CornerStatusPanelEntry* e = MakeEntry();
    if (e == nullptr) return nullptr;
    // Both kinds of row share one template, so each kind sets every part on or off instead of
    // relying on the template's own state.
    Show(e->_capturedImage, true);
    Show(e->_subjectText, true);
    Show(e->_objectText, true);
    Show(e->_escapedText, false);
    if (e->_subjectText) e->_subjectText->SetText(capturer);
    if (e->_objectText) e->_objectText->SetText(capturedProp);
    return e;
}

CornerStatusPanelEntry* CornerStatusPanel::AddEscapedEntry(const std::string& escapeeName) {
    CornerStatusPanelEntry* e = MakeEntry();
    if (e == nullptr) return nullptr;
    Show(e->_escapedText, true);
    Show(e->_subjectText, true);
    Show(e->_capturedImage, false);
    Show(e->_objectText, false);
    if (e->_subjectText) e->_subjectText->SetText(escapeeName);
    return e;
}

MIMICRY_REGISTER(CornerStatusPanelEntry, Field("_subjectText", &CornerStatusPanelEntry::_subjectText),
                 Field("_objectText", &CornerStatusPanelEntry::_objectText),
                 Field("_capturedImage", &CornerStatusPanelEntry::_capturedImage),
                 Field("_escapedText", &CornerStatusPanelEntry::_escapedText),
                 Field("_fadeTime", &CornerStatusPanelEntry::_fadeTime));
MIMICRY_REGISTER(CornerStatusPanel, Field("_entryTemplate", &CornerStatusPanel::_entryTemplate),
                 Field("_entryDuration", &CornerStatusPanel::_entryDuration));

}  // namespace mimicry
