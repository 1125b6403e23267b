/*
 * Runs a world's user interface: an Input phase hook calls Update, which lays out the canvases and
 * then turns mouse, finger and keyboard state into calls on widgets. Layout comes first because
 * hit testing, slider drags and scrolling all read the rectangles and heights it stores. The
 * hovered, pressed and focused widgets and the open dropdown are remembered between updates, and
 * PointerButton, SetFocus and Key move them along. Widgets hold their own values: the plain
 * setters fire an event only when the stored value changed, and the WithoutNotify forms store
 * silently.
 */
#include "platform/ui.h"
#include "platform/ui_text_backdrop.h"

#include <algorithm>
#include <cmath>

#include "engine/graphics/fields.h"
#include "platform/input.h"
#include "platform/touch.h"

namespace mimicry {

using engine_detail::WordField;

// ---- widgets --------------------------------------------------------------------------------

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }

// A widget without a rectangle gets one at the next layout (not here: code that adds the
// widget first and its RectTransform second must end up with exactly one).
void Graphic::OnCreate() {}

RectTransform* Selectable::rectTransform() const { return GetComponent<RectTransform>(); }

void Selectable::OnCreate() {}

// An explicit target wins; otherwise the Image on the widget's own object is used, which may be
// null.
Image* Selectable::tintedImage() const { return targetGraphic != nullptr ? targetGraphic : GetComponent<Image>(); }

// Focus is kept in the UISystem and not in the widget, so at most one widget per world has it.
bool Selectable::focused() const { return UISystem::Of(world()).focused() == this; }

// The walk starts at the widget's own object and goes up to the root. One CanvasGroup with
// interactable off anywhere on that path is enough to switch the widget off, whatever groups
// nearer to it say.
bool Selectable::IsInteractable() const {
    if (!interactable || !isActiveAndEnabled()) return false;
    for (const Transform* t = &transform(); t != nullptr; t = t->parent()) {
        if (const CanvasGroup* g = t->gameObject().GetComponent<CanvasGroup>(); g != nullptr && !g->interactable) {
            return false;
        }
    }
    return true;
}

// The order of the tests is the priority: disabled hides every other state, and pressed wins over
// hovered. Keyboard focus shares the hover colour, so the focused widget shows without a pointer.
Color Selectable::stateColor() const {
    if (!IsInteractable()) return disabledColor;
    if (pressed_) return pressedColor;
    if (hovered_ || focused()) return highlightedColor;
    return normalColor;
}

// Returns whether onClick fired. The check sits here so that pointer clicks, key submits and
// direct calls all obey it.
bool Button::Press() {
    if (!IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

void Button::OnPointerClick(const PointerEventData&) { Press(); }
void Button::OnSubmit() { Press(); }

// Toggle ---------------------------------------------------------------------------------------

void Toggle::OnCreate() {
    Selectable::OnCreate();
    if (group != nullptr) group->Register(*this);
    if (graphic != nullptr) graphic->SetEnabled(isOn);
}

// Leaves the group so that its list keeps no entry for a toggle that is gone.
void Toggle::OnDestroyed() {
    if (group != nullptr) group->Unregister(*this);
}

// The graphic is set even when the value is unchanged, which brings it back in line if isOn was
// written directly.
void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn = on;
    if (graphic != nullptr) graphic->SetEnabled(on);
}

// Registering on each call covers a group assigned after OnCreate; Register ignores a toggle it
// already has. Switching on turns the group's other toggles off before this one's own listeners
// run, so they see the group settled.
void Toggle::SetIsOn(bool on) {
    if (group != nullptr) {
        group->Register(*this);
        // A group that may not be empty keeps its one toggle on.
        if (!on && isOn && !group->allowSwitchOff) return;
    }
    if (on == isOn) return;
    SetIsOnWithoutNotify(on);
    if (on && group != nullptr) group->NotifyOn(*this);
    onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (IsInteractable()) SetIsOn(!isOn);
}
void Toggle::OnSubmit() {
    if (IsInteractable()) SetIsOn(!isOn);
}

// Collects the toggles still alive into a new list. Since callers walk this copy, a listener that
// registers or unregisters a toggle does not disturb the loop in NotifyOn.
std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    for (const Ref<Toggle>& t : toggles_) {
        if (Toggle* p = t.get()) out.push_back(p);
    }
    return out;
}

Toggle* ToggleGroup::activeToggle() const {
    for (Toggle* t : toggles()) {
        if (t->isOn) return t;
    }
    return nullptr;
}

void ToggleGroup::Register(Toggle& t) {
    for (const Ref<Toggle>& r : toggles_) {
        if (r.get() == &t) return;
    }
    toggles_.emplace_back(&t);
}

// Entries whose toggle has died are dropped in the same sweep.
void ToggleGroup::Unregister(Toggle& t) {
    std::erase_if(toggles_, [&](const Ref<Toggle>& r) { return r.get() == &t || r.get() == nullptr; });
}

void ToggleGroup::NotifyOn(Toggle& on) {
    for (Toggle* t : toggles()) {
        if (t != &on && t->isOn) {
            // SetIsOn(false) would be refused here when the group does not allow switching off, so
            // the value is set silently and the event fired by hand.
            t->SetIsOnWithoutNotify(false);
            t->onValueChanged.Invoke(false);
        }
    }
}

// Slider ---------------------------------------------------------------------------------------

float Slider::normalizedValue() const {
    // An empty or reversed range reads as 0, which also avoids dividing by zero.
    if (maxValue <= minValue) return 0.f;
    return std::clamp((value_ - minValue) / (maxValue - minValue), 0.f, 1.f);
}

void Slider::SetValueWithoutNotify(float v) {
    // std::clamp needs its lower bound first, so limits given in reverse are put in order.
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    value_ = v;
}

// The comparison is made after clamping and rounding. Pushing a slider already at its maximum
// further up stores the same number and fires nothing.
void Slider::SetValue(float v) {
    const float before = value_;
    SetValueWithoutNotify(v);
    if (value_ != before) onValueChanged.Invoke(value_);
}

// Maps the point's x across the drawn rectangle onto the value range. With the left edge at 20, a
// width of 100 and a range of 0 to 10, x = 70 gives u = 0.5 and a value of 5. Points past either
// end give that end's value, so a drag may leave the widget.
void Slider::DragTo(const glm::vec2& canvasPoint) {
    const RectTransform* rt = rectTransform();
    if (rt == nullptr || !IsInteractable()) return;
    const UIRect& r = rt->screenRect();
    const float w = r.size().x;
    // A rectangle without width would make the division below meaningless.
    if (w <= 0.f) return;
    const float u = std::clamp((canvasPoint.x - r.min.x) / w, 0.f, 1.f);
    SetValue(minValue + (maxValue - minValue) * u);
}

// The handle jumps to the pointer on the press itself; Update goes on calling DragTo while the
// button is held.
void Slider::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    DragTo(e.position);
}

// A key press moves by 1 for whole numbers and otherwise by a twentieth of the range: 0.5 for 0 to
// 10. The result is true even at the end of the range, where the value stays put.
bool Slider::OnMove(int dx, int) {
    if (dx == 0 || !IsInteractable()) return false;
    const float step = wholeNumbers ? 1.f : (maxValue - minValue) * 0.05f;
    SetValue(value_ + step * float(dx));
    return true;
}

// Dropdown -------------------------------------------------------------------------------------

const std::string& Dropdown::captionText() const {
    // Returned by reference, so the empty string has to outlive the call.
    static const std::string kEmpty;
    if (options.empty()) return kEmpty;
    // The list of options may have become shorter since the value was set, so the index is clamped
    // again on reading.
    return options[std::size_t(std::clamp(value_, 0, int(options.size()) - 1))];
}

// Without options the upper bound would be -1, below the lower one, which std::clamp does not
// allow; the value is then 0.
void Dropdown::SetValueWithoutNotify(int v) { value_ = options.empty() ? 0 : std::clamp(v, 0, int(options.size()) - 1); }

void Dropdown::SetValue(int v) {
    const int before = value_;
    SetValueWithoutNotify(v);
    if (value_ != before) onValueChanged.Invoke(value_);
}

// Options stack below the widget, each as tall as the widget itself. With its lower edge at y = 50
// and a height of 30, option 0 covers 50 to 80 and option 1 covers 80 to 110. PointerButton uses
// these rectangles to find the option clicked.
UIRect Dropdown::OptionRect(int i) const {
    const RectTransform* rt = rectTransform();
    if (rt == nullptr) return {};
    const UIRect& r = rt->screenRect();
    const float h = r.size().y;
    return {{r.min.x, r.max.y + h * float(i)}, {r.max.x, r.max.y + h * float(i + 1)}};
}

void Dropdown::OnPointerClick(const PointerEventData&) {
    if (!IsInteractable()) return;
    if (expanded_) {
        Hide();
    } else {
        Show();
    }
}

// Flips only the widget's own flag. UISystem::Key reads it back through expanded() to keep its
// record of the open list right.
void Dropdown::OnSubmit() {
    if (IsInteractable()) expanded_ = !expanded_;
}

// Changes the choice directly, whether or not the list is open. It stops at the first and last
// option without wrapping round.
bool Dropdown::OnMove(int, int dy) {
    if (dy == 0 || !IsInteractable()) return false;
    SetValue(value_ + dy);
    return true;
}

// InputField -----------------------------------------------------------------------------------

namespace {
std::size_t CodePoints(std::string_view s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter
    // such as é counts once.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}
// Cuts to at most `limit` code points (0: none).
std::string CutTo(std::string s, int limit) {
    if (limit <= 0) return s;
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // The byte at i starts the first code point too many, so a character is never split.
            // For "aéb" with a limit of 2 the cut falls at byte 3 and leaves "aé".
            if (n == std::size_t(limit)) return s.substr(0, i);
            ++n;
        }
    }
    return s;
}
}  // namespace

void InputField::SetTextWithoutNotify(std::string t) { text_ = CutTo(std::move(t), characterLimit); }

// Compared after the cut, so text added beyond the limit fires no event.
void InputField::SetText(std::string t) {
    const std::string before = text_;
    SetTextWithoutNotify(std::move(t));
    if (text_ != before) onValueChanged.Invoke(text_);
}

// Focus goes through the UISystem, which selects the whole text and ends the edit of a field that
// had the focus before.
void InputField::ActivateInputField() {
    if (IsInteractable()) UISystem::Of(world()).SetFocus(this);
}

// Does nothing unless this field has the focus, so it cannot take it away from another widget.
void InputField::DeactivateInputField() {
    if (focused()) UISystem::Of(world()).SetFocus(nullptr);
}

void InputField::Type(std::string_view utf8) {
    if (!IsInteractable()) return;
    std::string clean;
    for (unsigned char c : utf8) {
        // Bytes from 0x80 up pass, so multi-byte UTF-8 characters stay whole, while tabs and line
        // breaks are dropped.
        if (c >= 0x20 && c != 0x7f) clean.push_back(char(c));  // no control characters
    }
    if (clean.empty()) return;
    if (allSelected()) {
        // The selection is cleared before the text is replaced, so what is typed next is appended
        // instead of replacing again.
        allSelected_ = false;
        SetText(clean);
        return;
    }
    // A full field is left as it is. Input that fits only in part still goes on and is cut by
    // SetText: with a limit of 5, "abc" plus "def" becomes "abcde".
    if (characterLimit > 0 && CodePoints(text_) >= std::size_t(characterLimit)) return;
    SetText(text_ + clean);
}

void InputField::Backspace() {
    if (text_.empty() || !IsInteractable()) return;
    if (allSelected()) {
        allSelected_ = false;
        SetText("");
        return;
    }
    // Steps back from the last byte over continuation bytes to the lead byte, so one whole code
    // point goes. The test on i comes first, so the loop stops at the start of the text.
    std::size_t i = text_.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) --i;
    SetText(text_.substr(0, i));
}

// Submitting leaves the focus here, so onEndEdit fires again when the field later loses it through
// SetFocus.
void InputField::OnSubmit() {
    onSubmit.Invoke(text_);
    onEndEdit.Invoke(text_);
}

// ScrollList -----------------------------------------------------------------------------------

float ScrollList::overflow() const { return std::max(0.f, contentHeight_ - viewHeight_); }

// 1 is the top and 0 the bottom. With content 300 high in a view of 100 the overflow is 200, and
// an offset of 50 reads as 0.75. Content that fits reads as 1, which also avoids dividing by zero.
float ScrollList::verticalNormalizedPosition() const {
    const float o = overflow();
    return o <= 0.f ? 1.f : 1.f - offset_ / o;
}

// Works with the heights measured in the last layout; content added since then is not yet counted.
void ScrollList::SetVerticalNormalizedPosition(float v) { offset_ = (1.f - std::clamp(v, 0.f, 1.f)) * overflow(); }

// Positive units move towards the end of the content.
void ScrollList::ScrollBy(float units) { offset_ = std::clamp(offset_ + units, 0.f, overflow()); }

// ---- UISystem -------------------------------------------------------------------------------

UISystem::UISystem(World& world) : world_(world) {
    hook_ = world_.AddPhaseHook(FramePhase::Input, [this] { Update(); });
}

// The hook's callback holds a pointer to this object, so it must go before the object does.
UISystem::~UISystem() { world_.RemovePhaseHook(hook_); }

UISystem& UISystem::Of(World& world) { return world.Subsystem<UISystem>(); }

// Lists the outermost active canvases from lowest to highest sortingOrder. Callers depend on that
// order: HitTest and Scroll keep the last match as the topmost. The sort is stable, so canvases
// with equal order keep the sequence in which the world returned them.
std::vector<Canvas*> UISystem::canvases() const {
    std::vector<Canvas*> out;
    for (Canvas* c : world_.FindObjectsOfType<Canvas>()) {
        if (!c->isActiveAndEnabled()) continue;
        // A canvas inside another canvas is part of that one's tree.
        const Transform* p = c->transform().parent();
        bool nested = false;
        for (; p != nullptr; p = p->parent()) nested = nested || p->gameObject().GetComponent<Canvas>() != nullptr;
        if (!nested) out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

// The walk does not stop at the first canvas, so the outermost one is returned. That is the one
// canvases() lists and Layout sizes, and so the one whose scale converts pointer positions for
// this object.
Canvas* UISystem::CanvasOf(const GameObject& object) const {
    Canvas* found = nullptr;
    for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) found = c;
    }
    return found;
}

namespace {

// Drawn position = a * layout position + b (per axis): the scales of the ancestors.
struct Affine {
    // The defaults leave positions unchanged; the layout starts each canvas with them.
    glm::vec2 a{1.f};
    glm::vec2 b{0.f};
    glm::vec2 Apply(const glm::vec2& p) const { return a * p + b; }
};

// Handles each axis on its own. When both anchors coincide, size and pivot count: in a parent from
// 0 to 200, anchors at 0.5, size 50, pivot 0.5 and position 10 give 85 to 135. When they differ,
// the rectangle stretches between them and the offsets are insets: anchors 0 and 1 with offsets 10
// and 20 give 10 to 180 at position 0.
UIRect PlaceIn(const RectTransform& rt, const UIRect& parent) {
    UIRect r;
    for (int axis = 0; axis < 2; ++axis) {
        const float p0 = parent.min[axis];
        const float ps = parent.max[axis] - parent.min[axis];
        const float a0 = p0 + ps * rt.anchorMin[axis];
        const float a1 = p0 + ps * rt.anchorMax[axis];
        if (std::abs(rt.anchorMax[axis] - rt.anchorMin[axis]) < 1e-6f) {
            const float lo = a0 + rt.anchoredPosition[axis] - rt.size[axis] * rt.pivot[axis];
            r.min[axis] = lo;
            r.max[axis] = lo + rt.size[axis];
        } else {
            r.min[axis] = a0 + rt.offsetMin[axis] + rt.anchoredPosition[axis];
            r.max[axis] = a1 - rt.offsetMax[axis] + rt.anchoredPosition[axis];
        }
    }
    return r;
}

}  // namespace

// Walks a canvas tree from the top down, since each rectangle depends on the parent's. A child's
// rectangle is worked out before scaling, and scale and scrolling travel separately in the Affine.
struct ui_detail::LayoutPass {
    // With `placed` set, the rectangle comes from a layout group or the canvas as `given` and the
    // object's own anchors are ignored; otherwise PlaceIn derives it from parentRect.
    void Node(GameObject& object, const UIRect& parentRect, const Affine& parentAffine, bool placed, const UIRect& given) {
        RectTransform* rt = object.GetComponent<RectTransform>();
        if (rt == nullptr && (object.GetComponent<Graphic>() != nullptr || object.GetComponent<Selectable>() != nullptr)) {
            rt = &object.AddComponent<RectTransform>();
        }
        // An object without a RectTransform hands its parent's rectangle on to its children, and
        // its own scale is not applied.
        UIRect rect = parentRect;
        if (rt != nullptr) {
            rect = placed ? given : PlaceIn(*rt, parentRect);
        }
        // This object's scale about its pivot point.
        Affine affine = parentAffine;
        const glm::vec3 s3 = object.transform().localScale();
        const glm::vec2 s(s3.x, s3.y);
        if (rt != nullptr) {
            const glm::vec2 pivot = rect.min + rect.size() * rt->pivot;
            // Scaling about the pivot must leave the pivot where it was. With the pivot at 100, a
            // scale of 2 and no scaling above, a is 2 and b is -100: 100 stays at 100 and 120 is
            // drawn at 140.
            affine.b = parentAffine.a * (pivot - pivot * s) + parentAffine.b;
            affine.a = parentAffine.a * s;
        }
        LayoutGroup* group = object.GetComponent<LayoutGroup>();
        ScrollList* scroll = object.GetComponent<ScrollList>();
        // Children placed by a group, in order.
        std::vector<std::pair<GameObject*, UIRect>> placedChildren;
        if (group != nullptr && group->enabled()) {
            std::vector<GameObject*> kids;
            for (Transform* c : object.transform().children()) {
                GameObject& g = c->gameObject();
                // Children without a RectTransform are passed over. A widget that only gets one
                // further down in this pass joins the group at the next layout.
                if (!g.activeSelf() || g.GetComponent<RectTransform>() == nullptr) continue;
                if (const LayoutElement* le = g.GetComponent<LayoutElement>(); le != nullptr && le->ignoreLayout) continue;
                kids.push_back(&g);
            }
            // Padding is read as left, top, right, bottom in x, y, z, w.
            const glm::vec4 pad = group->padding;
            const float innerW = rect.size().x - pad.x - pad.z;
            const float innerH = rect.size().y - pad.y - pad.w;
            // A preferred size of 0 or more replaces the child's own size on that axis; a negative
            // one leaves it alone. The grid does not use this, since its cells all have the same
            // size.
            auto pref = [](GameObject& g) {
                glm::vec2 size = g.GetComponent<RectTransform>()->size;
                if (const LayoutElement* le = g.GetComponent<LayoutElement>()) {
                    if (le->preferredWidth >= 0.f) size.x = le->preferredWidth;
                    if (le->preferredHeight >= 0.f) size.y = le->preferredHeight;
                }
                return size;
            };
            if (auto* grid = dynamic_cast<GridLayoutGroup*>(group)) {
                const float cw = grid->cellSize.x + group->spacing;
                // A row of n cells has only n - 1 gaps, so one spacing is added to the width
                // before dividing. An inner width of 320 with cells of 100 and spacing 10 gives
                // 330 / 110 = 3. The inner limit keeps the divisor positive, and the outer one
                // keeps at least one column, on which the row arithmetic below depends.
                const int perRow = std::max(1, int((innerW + group->spacing) / std::max(1.f, cw)));
                int i = 0;
                for (GameObject* g : kids) {
                    const int row = i / perRow, col = i % perRow;
                    glm::vec2 mn(rect.min.x + pad.x + float(col) * cw,
                                 rect.min.y + pad.y + float(row) * (grid->cellSize.y + group->spacing));
                    placedChildren.push_back({g, {mn, mn + grid->cellSize}});
                    ++i;
                }
                // Rounds up: 7 children at 3 per row give (7 + 2) / 3 = 3 rows.
                const int rows = (int(kids.size()) + perRow - 1) / perRow;
                // The new height is also written to the RectTransform. A parent group has already
                // placed this object with the old size, so its siblings move at the next layout.
                if (group->fitContent && rt != nullptr) {
                    const float h = pad.y + pad.w + float(rows) * grid->cellSize.y + float(std::max(0, rows - 1)) * group->spacing;
                    rect.max.y = rect.min.y + h;
                    rt->size.y = h;
                }
            } else {
                const bool vertical = dynamic_cast<VerticalLayoutGroup*>(group) != nullptr;
                // The cursor runs along the stacking direction, from the top or left edge inside
                // the padding.
                float cursor = vertical ? rect.min.y + pad.y : rect.min.x + pad.x;
                for (GameObject* g : kids) {
                    const glm::vec2 p = pref(*g);
                    UIRect r;
                    if (vertical) {
                        // With controlCrossSize the child fills the inner width and its own width
                        // is ignored; the row case does the same with height.
                        const float w = group->controlCrossSize ? innerW : p.x;
                        r.min = {rect.min.x + pad.x, cursor};
                        r.max = r.min + glm::vec2(w, p.y);
                        cursor += p.y + group->spacing;
                    } else {
                        const float h = group->controlCrossSize ? innerH : p.y;
                        r.min = {cursor, rect.min.y + pad.y};
                        r.max = r.min + glm::vec2(p.x, h);
                        cursor += p.x + group->spacing;
                    }
                    placedChildren.push_back({g, r});
                }
                // Takes back the gap added after the last child. With top padding 10, heights 20
                // and 30 and spacing 5, the cursor ends at 70, becomes 65 here, and bottom padding
                // 10 makes the fitted height 75.
                if (!kids.empty()) cursor -= group->spacing;
                if (group->fitContent && rt != nullptr) {
                    if (vertical) {
                        rect.max.y = cursor + pad.w;
                        rt->size.y = rect.size().y;
                    } else {
                        rect.max.x = cursor + pad.z;
                        rt->size.x = rect.size().x;
                    }
                }
            }
        }
        if (rt != nullptr) {
            // Stored only now, after fitContent may have changed the rectangle. rect_ stays free
            // of scale, while drawn_ includes the scaling and scrolling of the ancestors.
            rt->rect_ = rect;
            rt->drawn_ = {affine.Apply(rect.min), affine.Apply(rect.max)};
            // The smaller axis is taken when the scale is uneven, and the sign is dropped so that
            // a mirrored object keeps a positive scale.
            rt->scale_ = std::min(std::abs(affine.a.x), std::abs(affine.a.y));
        }
        // A scroll list moves its content up by the offset.
        Affine childAffine = affine;
        GameObject* content = nullptr;
        if (scroll != nullptr) {
            // Without an explicit content object the first child scrolls. Only direct children are
            // compared with it below, so content deeper in the tree is not moved.
            content = scroll->content != nullptr ? &scroll->content->gameObject()
                                                 : (object.transform().childCount() > 0
                                                        ? &object.transform().GetChild(0).gameObject()
                                                        : nullptr);
        }
        for (Transform* c : object.transform().children()) {
            GameObject& g = c->gameObject();
            if (!g.activeSelf()) continue;
            Affine use = childAffine;
            // The offset is in layout units and b in drawn units, so it is multiplied by the
            // scale. Only drawn positions shift; the content's layout rectangle stays as it was.
            if (&g == content) use.b -= affine.a * glm::vec2(0.f, scroll->offset_);
            auto it = std::find_if(placedChildren.begin(), placedChildren.end(),
                                   [&](const auto& p) { return p.first == &g; });
            if (it != placedChildren.end()) {
                // The child gets this object's final rectangle, so one that is not placed by the
                // group is anchored to the fitted size.
                Node(g, rect, use, true, it->second);
            } else {
                Node(g, rect, use, false, {});
            }
            // The content must be laid out first, because its own fitContent may change its
            // height. If it shrank, the offset is pulled back into range here, and the next layout
            // draws with the corrected value.
            if (&g == content) {
                if (RectTransform* crt = g.GetComponent<RectTransform>()) {
                    scroll->contentHeight_ = crt->rect().size().y;
                    scroll->viewHeight_ = rect.size().y;
                    scroll->offset_ = std::clamp(scroll->offset_, 0.f, scroll->overflow());
                }
            }
        }
    }
};

// Sets each canvas's scale and its size in canvas units, then lays out its tree. For a reference
// height of 1080 on a 3840 by 2160 screen the scale is 2 and the canvas measures 1920 by 1080.
void UISystem::Layout() {
    const glm::ivec2 screen = Graphics::Of(world_).screenSize();
    for (Canvas* canvas : canvases()) {
        float scale = 1.f;
        if (canvas->scaleMode == CanvasScale::ScaleWithScreenHeight && canvas->referenceResolution.y > 0.f) {
            scale = float(screen.y) / canvas->referenceResolution.y;
        }
        // The lower bound keeps the division below valid when the screen height is 0.
        canvas->scale_ = std::max(1e-3f, scale);
        canvas->size_ = glm::vec2(screen) / canvas->scale_;
        ui_detail::LayoutPass pass;
        // The root counts as already placed, so a canvas fills the screen whatever anchors it has.
        pass.Node(canvas->gameObject(), UIRect{{0.f, 0.f}, canvas->size_}, Affine{}, true,
                  UIRect{{0.f, 0.f}, canvas->size_});
    }
}

namespace {
// Active objects of a canvas in drawing order, skipping subtrees that block no raycasts when
// `forHits`.
void Walk(GameObject& o, bool forHits, const std::function<void(GameObject&)>& fn) {
    if (!o.activeSelf()) return;
    if (forHits) {
        // Returns before the callback, so the group's own object is left out along with everything
        // below it.
        if (const CanvasGroup* g = o.GetComponent<CanvasGroup>(); g != nullptr && !g->blocksRaycasts) return;
    }
    // Parents come before their children and siblings in order, so a later call means drawn
    // further in front.
    fn(o);
    for (Transform* c : o.transform().children()) Walk(c->gameObject(), forHits, fn);
}
}  // namespace

// Accepts a bare name or a path. For "menu/ok" it looks for an active object called "menu" and
// then for "ok" below it; if that fails, the search goes on to the next "menu".
GameObject* UISystem::FindWidget(std::string_view nameOrPath) const {
    const auto slash = nameOrPath.find('/');
    // Without a slash the position is npos, and the whole string becomes the head.
    const std::string_view head = nameOrPath.substr(0, slash);
    GameObject* found = nullptr;
    for (Canvas* canvas : canvases()) {
        Walk(canvas->gameObject(), false, [&](GameObject& o) {
            // The walk cannot be stopped from inside, so once something is found the remaining
            // calls do nothing.
            if (found != nullptr || o.name() != head) return;
            if (slash == std::string_view::npos) {
                found = &o;
            } else if (Transform* t = o.transform().Find(nameOrPath.substr(slash + 1));
                       t != nullptr && t->gameObject().activeInHierarchy()) {
                found = &t->gameObject();
            }
        });
        if (found != nullptr) break;
    }
    return found;
}

// Presses a widget by name without using the pointer: there is no hit test and no down or up
// event, so a widget covered by another still reacts. Returns false when nothing matches or the
// widget is not interactable.
bool UISystem::Click(std::string_view nameOrPath) {
    GameObject* o = FindWidget(nameOrPath);
    if (o == nullptr) return false;
    Selectable* s = o->GetComponent<Selectable>();
    if (s == nullptr || !s->IsInteractable()) return false;
    PointerEventData e;
    if (const RectTransform* rt = s->rectTransform()) e.position = rt->screenRect().center();
    for (const auto& c : o->components()) {
        if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h != nullptr && c->isActiveAndEnabled()) {
            h->OnPointerClick(e);
        }
    }
    if (dynamic_cast<InputField*>(s) == nullptr) SetFocus(s);
    return true;
}

// Finds the frontmost object under the point first and only then its widget. A panel that takes
// raycasts therefore hides the buttons behind it, and the result is null.
Selectable* UISystem::HitTest(const glm::vec2& screenPixels) const {
    GameObject* top = nullptr;
    for (Canvas* canvas : canvases()) {
        // Canvases may have different scales, so the point is converted for each.
        const glm::vec2 p = canvas->ScreenToCanvas(screenPixels);
        Walk(canvas->gameObject(), true, [&](GameObject& o) {
            const RectTransform* rt = o.GetComponent<RectTransform>();
            if (rt == nullptr || !rt->screenRect().Contains(p)) return;
            const Graphic* g = o.GetComponent<Graphic>();
            // A Selectable counts even without a graphic and even when it is disabled, so a
            // greyed-out button still blocks what lies behind it.
            const bool hits = (g != nullptr && g->raycastTarget && g->enabled()) || o.GetComponent<Selectable>() != nullptr;
            if (hits) top = &o;
        });
    }
    if (top == nullptr) return nullptr;
    // Events go to the nearest selectable at or above what was hit (an icon on a button).
    for (Transform* t = &top->transform(); t != nullptr; t = t->parent()) {
        if (Selectable* s = t->gameObject().GetComponent<Selectable>()) return s;
        // Checked after the Selectable, so one on the canvas object itself is still found; the
        // search does not climb past the nearest canvas.
        if (t->gameObject().GetComponent<Canvas>() != nullptr) break;
    }
    return nullptr;
}

// Visits widgets in drawing order, which Key uses as the tab order.
void UISystem::ForEachSelectable(const std::function<void(Selectable&)>& fn) const {
    for (Canvas* canvas : canvases()) {
        Walk(canvas->gameObject(), true, [&](GameObject& o) {
            if (Selectable* s = o.GetComponent<Selectable>(); s != nullptr && s->IsInteractable()) fn(*s);
        });
    }
}

namespace {
// Calls every enabled PointerHandler on the widget's object, so other components beside the
// Selectable hear the same events. A null widget is accepted, which spares callers the check when
// nothing was hovered.
template <class Fn>
void ToHandlers(Selectable* s, Fn fn) {
    if (s == nullptr) return;
    for (const auto& c : s->gameObject().components()) {
        if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h != nullptr && c->isActiveAndEnabled()) fn(*h);
    }
}
}  // namespace

// Only records the position. Hover changes at the next Update, which first overwrites the position
// if a mouse or finger supplies one.
void UISystem::PointerMove(const glm::vec2& screenPixels) {
    pointer_ = screenPixels;
}

void UISystem::SetFocus(Selectable* widget) {
    Selectable* old = focused_.get();
    if (old == widget) return;
    // Stored before any event fires, so an onEndEdit listener that asks for the focus, or moves
    // it, sees the new state.
    focused_ = widget;
    // With everything selected, the first text typed replaces the old content.
    if (auto* field = dynamic_cast<InputField*>(widget)) field->SelectAll();
    if (auto* field = dynamic_cast<InputField*>(old)) {
        field->Deselect();
        field->onEndEdit.Invoke(field->text());
    }
}

// Repeated calls with the same state are ignored, so mouse and finger can both report through
// here. A press chooses a target and the release decides whether it was a click.
void UISystem::PointerButton(bool down) {
    if (down == pointerDown_) return;
    pointerDown_ = down;
    Selectable* hit = HitTest(pointer_);
    Canvas* canvas = hit != nullptr ? CanvasOf(hit->gameObject()) : nullptr;
    PointerEventData e;
    e.position = canvas != nullptr ? canvas->ScreenToCanvas(pointer_) : pointer_;
    if (down) {
        // An open list takes the click: a choice, or closing it.
        if (Dropdown* open = open_.get()) {
            // Option rectangles are in the units of the dropdown's own canvas, which may differ
            // from the canvas of the widget that was hit.
            Canvas* dc = CanvasOf(open->gameObject());
            const glm::vec2 p = dc != nullptr ? dc->ScreenToCanvas(pointer_) : pointer_;
            for (int i = 0; i < int(open->options.size()); ++i) {
                if (open->OptionRect(i).Contains(p)) {
                    // Closed before the value changes, so listeners find the list already shut.
                    // Returning early leaves pressed_ empty, so the matching release does nothing.
                    open->Hide();
                    open_ = nullptr;
                    open->SetValue(i);
                    return;
                }
            }
            // A press on the dropdown itself goes on as a normal press, and its click on release
            // closes the list. Any other press is used up by closing it.
            if (hit != open) {
                open->Hide();
                open_ = nullptr;
                return;
            }
        }
        // Remembered even if the widget is not interactable, so it still gets the pointer-up
        // event; the press event and the click need it to be interactable.
        pressed_ = hit;
        if (hit != nullptr && hit->IsInteractable()) {
            SetFocus(hit);
            ToHandlers(hit, [&](PointerHandler& h) { h.OnPointerDown(e); });
        } else {
            // Pressing empty space or a disabled widget drops the focus, which ends the edit of an
            // input field.
            SetFocus(nullptr);
        }
    } else {
        Selectable* was = pressed_.get();
        pressed_ = nullptr;
        if (was == nullptr) return;
        ToHandlers(was, [&](PointerHandler& h) { h.OnPointerUp(e); });
        // Sliding off before letting go gives an up event but no click. Interactable is tested
        // again because the handlers for the release may have changed it.
        if (was == hit && was->IsInteractable()) ToHandlers(was, [&](PointerHandler& h) { h.OnPointerClick(e); });
    }
}

void UISystem::Scroll(float steps) {
    // The innermost scroll list under the pointer.
    ScrollList* target = nullptr;
    for (Canvas* canvas : canvases()) {
        const glm::vec2 p = canvas->ScreenToCanvas(pointer_);
        Walk(canvas->gameObject(), true, [&](GameObject& o) {
            ScrollList* s = o.GetComponent<ScrollList>();
            const RectTransform* rt = o.GetComponent<RectTransform>();
            // A nested list is visited after the one around it, so the last match is the innermost
            // one on the frontmost canvas.
            if (s != nullptr && rt != nullptr && rt->screenRect().Contains(p)) target = s;
        });
    }
    // Turning the wheel up is positive and must reduce the offset, hence the minus sign.
    if (target != nullptr) target->ScrollBy(-steps * target->scrollSensitivity);
}

// Text is dropped unless an input field has the focus.
void UISystem::AddText(std::string_view utf8) {
    if (auto* field = dynamic_cast<InputField*>(focused_.get())) field->Type(utf8);
}

void UISystem::Key(std::string_view control) {
    Selectable* f = focused_.get();
    // A widget disabled since it was focused loses the focus before the key is handled, so the key
    // cannot reach it.
    if (f != nullptr && !f->IsInteractable()) {
        SetFocus(nullptr);
        f = nullptr;
    }
    if (control == "tab") {
        std::vector<Selectable*> all;
        ForEachSelectable([&](Selectable& s) { all.push_back(&s); });
        if (all.empty()) return;
        auto it = std::find(all.begin(), all.end(), f);
        // With nothing focused, or the focused widget not in the list, tab goes to the first
        // widget; from the last it wraps round to the first.
        SetFocus(it == all.end() || std::next(it) == all.end() ? all.front() : *std::next(it));
    } else if (control == "enter" || control == "numpadEnter") {
        if (f != nullptr) {
            if (auto* d = dynamic_cast<Dropdown*>(f)) {
                d->OnSubmit();
                // The submit has just flipped the list open or shut, so open_ is brought in line
                // at once instead of at the next Update.
                open_ = d->expanded() ? d : nullptr;
            } else {
                f->OnSubmit();
            }
        }
    } else if (control == "escape") {
        // An open list is closed first, and a second escape is needed to leave an input field.
        if (Dropdown* d = open_.get()) {
            d->Hide();
            open_ = nullptr;
        } else if (dynamic_cast<InputField*>(f) != nullptr) {
            SetFocus(nullptr);
        }
    } else if (control == "backspace") {
        if (auto* field = dynamic_cast<InputField*>(f)) field->Backspace();
    } else if (control == "selectAll") {
        if (auto* field = dynamic_cast<InputField*>(f)) field->SelectAll();
    } else if (auto* field = dynamic_cast<InputField*>(f)) {
        // In an input field these keys only clear the selection, so the next text is appended. The
        // up and down arrows have no effect there.
        if (control == "leftArrow" || control == "rightArrow" || control == "home" || control == "end") field->Deselect();
    } else if (f != nullptr) {
        const int dx = control == "leftArrow" ? -1 : control == "rightArrow" ? 1 : 0;
        // Up is -1, which in a dropdown means the option before.
        const int dy = control == "upArrow" ? -1 : control == "downArrow" ? 1 : 0;
        if (dx != 0 || dy != 0) f->OnMove(dx, dy);
    }
}

void UISystem::Update() {
    // Rectangles must be current before anything below compares the pointer with them.
    Layout();
    InputSystem* input = world_.TryGetSubsystem<InputSystem>();
    InputDevice* mouse = input != nullptr ? input->mouse() : nullptr;
    InputDevice* keyboard = input != nullptr ? input->keyboard() : nullptr;
    if (mouse != nullptr) {
        InputValue v;
        if (mouse->Read("position", &v)) pointer_ = glm::vec2(v);
    }
    // A finger points and presses as the mouse does, once: the system's mouse copy of it is
    // not read (it would press the mouse's buttons and fire what they are bound to as well).
    const Touch* finger = nullptr;
    if (const TouchScreen* screen = world_.TryGetSubsystem<TouchScreen>(); screen != nullptr) {
        for (const Touch& t : screen->touches()) {
            // While a finger is held only that one is followed; otherwise the first touch that
            // began in this frame is taken. A second finger put down meanwhile is ignored, and
            // still is once the first lifts, as it no longer counts as new.
            if (fingerHeld_ ? t.id == finger_ : t.began) {
                finger = &t;
                break;
            }
        }
    }
    // Comes after the mouse read, so a finger overrides the mouse position.
    if (finger != nullptr) pointer_ = finger->position;
    // Hover follows the pointer.
    Selectable* hit = HitTest(pointer_);
    pointerOver_ = hit != nullptr || open_.get() != nullptr;
    // HitTest gives null for a plain panel with no widget above it, yet the pointer is still over
    // the interface there, so graphics that take raycasts are checked separately.
    if (!pointerOver_) {
        for (Canvas* canvas : canvases()) {
            const glm::vec2 p = canvas->ScreenToCanvas(pointer_);
            Walk(canvas->gameObject(), true, [&](GameObject& o) {
                const Graphic* g = o.GetComponent<Graphic>();
                const RectTransform* rt = o.GetComponent<RectTransform>();
                if (g != nullptr && g->raycastTarget && rt != nullptr && rt->screenRect().Contains(p)) pointerOver_ = true;
            });
        }
    }
    if (hit != hovered_.get()) {
        PointerEventData e;
        e.position = pointer_;
        // The old widget hears of the exit before the new one hears of the entry. Either may be
        // null.
        ToHandlers(hovered_.get(), [&](PointerHandler& h) { h.OnPointerExit(e); });
        hovered_ = hit;
        ToHandlers(hit, [&](PointerHandler& h) { h.OnPointerEnter(e); });
    }
    if (finger != nullptr) {
        if (!fingerHeld_) {
            fingerHeld_ = true;
            finger_ = finger->id;
            PointerButton(true);
        }
        // Not an else branch: a tap that began and ended within one frame must give both a press
        // and a release.
        if (finger->ended) {
            fingerHeld_ = false;
            PointerButton(false);
        }
    } else if (fingerHeld_) {
        fingerHeld_ = false;  // gone without a lift we saw (the interface was not read then)
        PointerButton(false);
    }
    if (mouse != nullptr) {
        // The press is handled before the release, so a click that fits within one frame still
        // works.
        if (mouse->WasPressedThisFrame("leftButton")) PointerButton(true);
        if (mouse->WasReleasedThisFrame("leftButton")) PointerButton(false);
        InputValue scroll;
        // Only the direction counts: a frame scrolls one step however large the reported amount
        // is.
        if (mouse->Read("scroll", &scroll) && scroll.y != 0.f) Scroll(scroll.y > 0.f ? 1.f : -1.f);
    }
    // Dragging a slider.
    if (auto* slider = dynamic_cast<Slider*>(pressed_.get()); slider != nullptr && pointerDown_) {
        if (Canvas* c = CanvasOf(slider->gameObject())) slider->DragTo(c->ScreenToCanvas(pointer_));
    }
    // Dropdown's own click handler does not set open_, so a list opened by a pointer click is
    // picked up here. The press has already given it the focus.
    if (auto* d = dynamic_cast<Dropdown*>(focused_.get()); d != nullptr && d->expanded()) open_ = d;
    // Forgets a list that was closed elsewhere or whose dropdown was switched off, so it cannot
    // take the next press.
    if (Dropdown* d = open_.get(); d != nullptr && (!d->expanded() || !d->isActiveAndEnabled())) {
        d->Hide();
        open_ = nullptr;
    }
    if (keyboard != nullptr) {
        static constexpr const char* kKeys[] = {"tab",       "enter",      "numpadEnter", "escape", "backspace",
                                                "leftArrow", "rightArrow", "upArrow",     "downArrow", "home", "end"};
        // The keyboard came from this world's InputSystem, so the system is known to exist here.
        const InputSystem& input = InputSystem::Of(world_);
        for (const char* k : kKeys) {
            if (!keyboard->WasPressedThisFrame(k)) continue;
            // A key a rebinding is waiting for, or just took, is not the interface's.
            if (input.IsRebinding() || input.IsConsumed(std::string("<Keyboard>/") + k)) continue;
            Key(k);
        }
        if (keyboard->WasPressedThisFrame("a") && keyboard->IsPressed("ctrl") && !input.IsRebinding()) Key("selectAll");
    }
}

// ---- registration ---------------------------------------------------------------------------

namespace {
// Names must match exactly, including case; an unknown word gives nullopt instead of a default
// alignment.
std::optional<TextAlign> AlignFromName(std::string_view n) {
    static constexpr std::pair<std::string_view, TextAlign> kNames[] = {
        {"topLeft", TextAlign::TopLeft}, {"top", TextAlign::Top},       {"topRight", TextAlign::TopRight},
        {"left", TextAlign::Left},       {"center", TextAlign::Center}, {"right", TextAlign::Right},
        {"bottomLeft", TextAlign::BottomLeft}, {"bottom", TextAlign::Bottom}, {"bottomRight", TextAlign::BottomRight}};
    for (const auto& [name, a] : kNames) {
        if (name == n) return a;
    }
    return std::nullopt;
}
std::optional<FillMethod> FillFromName(std::string_view n) {
    if (n == "horizontal") return FillMethod::Horizontal;
    if (n == "vertical") return FillMethod::Vertical;
    if (n == "radial") return FillMethod::Radial360;
    return std::nullopt;
}
std::optional<ImageType> ImageTypeFromName(std::string_view n) {
    if (n == "simple") return ImageType::Simple;
    if (n == "filled") return ImageType::Filled;
    return std::nullopt;
}
}  // namespace

// Each quoted name is stated separately from its member, so renaming the member does not change
// the name that is registered.
MIMICRY_REGISTER(RectTransform, Field("anchorMin", &RectTransform::anchorMin),
                 Field("anchorMax", &RectTransform::anchorMax), Field("pivot", &RectTransform::pivot),
                 Field("anchoredPosition", &RectTransform::anchoredPosition), Field("size", &RectTransform::size),
                 Field("offsetMin", &RectTransform::offsetMin), Field("offsetMax", &RectTransform::offsetMax));
MIMICRY_REGISTER(Canvas, Field("referenceResolution", &Canvas::referenceResolution),
                 Field("sortingOrder", &Canvas::sortingOrder));
// The alignment is given as a word and goes through AlignFromName, as the image type and fill
// method do through their own functions.
MIMICRY_REGISTER(Text, Field("text", &Text::text), Field("fontSize", &Text::fontSize), Field("color", &Text::color),
                 WordField<Text, TextAlign>("alignment", [](Text& t) -> TextAlign& { return t.alignment; }, AlignFromName),
                 Field("bold", &Text::bold), Field("wrap", &Text::wrap), Field("shadow", &Text::shadow),

                 Field("raycastTarget", &Text::raycastTarget));
MIMICRY_REGISTER(TextBackdrop, Field("color", &TextBackdrop::color));
MIMICRY_REGISTER(Image, Field("sprite", &Image::sprite), Field("color", &Image::color),
                 WordField<Image, ImageType>("type", [](Image& i) -> ImageType& { return i.type; }, ImageTypeFromName),
                 WordField<Image, FillMethod>("fillMethod", [](Image& i) -> FillMethod& { return i.fillMethod; },
                                              FillFromName),
                 Field("fillAmount", &Image::fillAmount), Field("fillClockwise", &Image::fillClockwise),
                 Field("fillOrigin", &Image::fillOrigin), Field("cornerRadius", &Image::cornerRadius),
                 Field("circle", &Image::circle), Field("outlineColor", &Image::outlineColor),
                 Field("raycastTarget", &Image::raycastTarget));
MIMICRY_REGISTER(Button, Field("interactable", &Button::interactable), Field("targetGraphic", &Button::targetGraphic),
                 Field("normalColor", &Button::normalColor), Field("highlightedColor", &Button::highlightedColor),
                 Field("pressedColor", &Button::pressedColor), Field("disabledColor", &Button::disabledColor));
MIMICRY_REGISTER(Toggle, Field("interactable", &Toggle::interactable), Field("isOn", &Toggle::isOn),
                 Field("group", &Toggle::group), Field("targetGraphic", &Toggle::targetGraphic));
MIMICRY_REGISTER(ToggleGroup, Field("allowSwitchOff", &ToggleGroup::allowSwitchOff));
// The current value is not among the fields, only its limits and how it is rounded.
MIMICRY_REGISTER(Slider, Field("interactable", &Slider::interactable), Field("minValue", &Slider::minValue),
                 Field("maxValue", &Slider::maxValue), Field("wholeNumbers", &Slider::wholeNumbers),
                 Field("fillColor", &Slider::fillColor));
MIMICRY_REGISTER(Dropdown, Field("interactable", &Dropdown::interactable), Field("options", &Dropdown::options),
                 Field("fontSize", &Dropdown::fontSize));
MIMICRY_REGISTER(InputField, Field("interactable", &InputField::interactable),
                 Field("placeholder", &InputField::placeholder), Field("characterLimit", &InputField::characterLimit),
                 Field("fontSize", &InputField::fontSize));
// Leaving content unset makes the layout scroll the first child.
MIMICRY_REGISTER(ScrollList, Field("content", &ScrollList::content),
                 Field("scrollSensitivity", &ScrollList::scrollSensitivity));
MIMICRY_REGISTER(VerticalLayoutGroup, Field("spacing", &VerticalLayoutGroup::spacing),
                 Field("padding", &VerticalLayoutGroup::padding),
                 Field("controlCrossSize", &VerticalLayoutGroup::controlCrossSize),
                 Field("fitContent", &VerticalLayoutGroup::fitContent));
MIMICRY_REGISTER(HorizontalLayoutGroup, Field("spacing", &HorizontalLayoutGroup::spacing),
                 Field("padding", &HorizontalLayoutGroup::padding),
                 Field("controlCrossSize", &HorizontalLayoutGroup::controlCrossSize),
                 Field("fitContent", &HorizontalLayoutGroup::fitContent));
// controlCrossSize is not listed, and the grid layout does not read it: cellSize fixes both sides
// of a cell.
MIMICRY_REGISTER(GridLayoutGroup, Field("spacing", &GridLayoutGroup::spacing), Field("padding", &GridLayoutGroup::padding),
                 Field("cellSize", &GridLayoutGroup::cellSize), Field("fitContent", &GridLayoutGroup::fitContent));
MIMICRY_REGISTER(LayoutElement, Field("preferredWidth", &LayoutElement::preferredWidth),
                 Field("preferredHeight", &LayoutElement::preferredHeight),
                 Field("ignoreLayout", &LayoutElement::ignoreLayout));
// interactable and blocksRaycasts both act on the whole subtree but differ: with the first off,
// widgets still stop the pointer but do not react; with the second off, the pointer passes through
// to what lies behind.
MIMICRY_REGISTER(CanvasGroup, Field("alpha", &CanvasGroup::alpha), Field("interactable", &CanvasGroup::interactable),
                 Field("blocksRaycasts", &CanvasGroup::blocksRaycasts));

}  // namespace mimicry
