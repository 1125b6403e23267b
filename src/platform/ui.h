// User-interface widgets as the game sees them: canvases, anchored rectangles, text, images
// with fill, buttons, toggles, sliders, drop-downs, input fields, scroll lists and layout
// groups, with pointer hover, click and keyboard focus.
//
// Widgets are components on objects under a Canvas; the object tree is the widget tree and the
// sibling order is the drawing order (later on top). Rectangles are in canvas units: a canvas
// scales its reference resolution (1920 x 1080 by default) to the screen, matching the height.
// Each frame's input phase the world's UISystem lays out every active canvas, then feeds the
// pointer and keys from the world's input devices (mouse position and left button, Tab,
// Enter, Escape, arrows, Backspace) and typed text (AddText) to the widgets. The desktop layer
// draws the same tree with ImGui draw lists. Headless, tests find widgets by name and click them.
//
// A transform's local scale scales a widget and its children about the widget's pivot (panel
// animations). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/graphics.h"

namespace mimicry {

class Canvas;
class UISystem;
namespace ui_detail {
struct LayoutPass;
}

// A rectangle in canvas units, y down.
struct UIRect {
    glm::vec2 min{0.f};
    glm::vec2 max{0.f};
    glm::vec2 size() const { return max - min; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    bool Contains(const glm::vec2& p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
};

// Where a widget sits inside its parent, as with anchors, per axis and y down: `anchorMin` and
// `anchorMax` are fractions of the parent (0,0 top left .. 1,1 bottom right). Where they are
// equal the widget has `size` along that axis and its `pivot` sits at the anchor moved by
// `anchoredPosition`; where they differ it stretches between them, inset by `offsetMin`
// (left, top) and `offsetMax` (right, bottom) and moved by `anchoredPosition`.
class RectTransform : public Component {
    MIMICRY_COMPONENT(RectTransform)
public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0.f};
    glm::vec2 size{100.f, 40.f};
    glm::vec2 offsetMin{0.f};
    glm::vec2 offsetMax{0.f};

    // Stretch over the whole parent.
    void Fill() {
        anchorMin = {0.f, 0.f};
        anchorMax = {1.f, 1.f};
        offsetMin = offsetMax = {0.f, 0.f};
    }
    // Laid-out rectangle in canvas units before scale, and after the scales of this object and
    // its ancestors (what is drawn and hit). Valid after the world's input phase (or Layout).
    const UIRect& rect() const { return rect_; }
    const UIRect& screenRect() const { return drawn_; }
    // Scale applied to this widget's drawing (its own and its ancestors' local scales).
    float drawScale() const { return scale_; }

private:
    friend class UISystem;
    friend struct ui_detail::LayoutPass;
    UIRect rect_;
    UIRect drawn_;
    float scale_ = 1.f;
};

enum class CanvasScale { ConstantPixelSize = 0, ScaleWithScreenHeight = 1 };

// The root of a widget tree. Its rectangle is the whole screen.
class Canvas : public Component {
    MIMICRY_COMPONENT(Canvas)
public:
    CanvasScale scaleMode = CanvasScale::ScaleWithScreenHeight;
    glm::vec2 referenceResolution{1920.f, 1080.f};
    int sortingOrder = 0;  // higher draws on top and gets the pointer first

    float scaleFactor() const { return scale_; }       // screen pixels per canvas unit
    glm::vec2 canvasSize() const { return size_; }      // in canvas units
    // Screen pixels to canvas units and back.
    glm::vec2 ScreenToCanvas(const glm::vec2& pixels) const { return pixels / scale_; }

private:
    friend class UISystem;
    float scale_ = 1.f;
    glm::vec2 size_{1920.f, 1080.f};
};

// What a pointer event carries.
struct PointerEventData {
    glm::vec2 position{0.f};  // canvas units of the widget's canvas
    int button = 0;           // 0 left
};

// Components that want pointer events (hover animations) derive from this as well.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void OnPointerEnter(const PointerEventData&) {}
    virtual void OnPointerExit(const PointerEventData&) {}
    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    virtual void OnPointerClick(const PointerEventData&) {}
};

enum class TextAlign { TopLeft = 0, Top = 1, TopRight = 2, Left = 3, Center = 4, Right = 5, BottomLeft = 6,
                       Bottom = 7, BottomRight = 8 };

// Base of drawn widgets: colour and whether the pointer can hit it.
class Graphic : public Component {
public:
    Color color = palette::kWhite;
    bool raycastTarget = true;
    RectTransform* rectTransform() const;  // the one on this object (layout adds one if missing)
    void OnCreate() override;
};

class Text : public Graphic {
    MIMICRY_COMPONENT(Text)
public:
    Text() { raycastTarget = false; }
    std::string text;
    float fontSize = 36.f;  // canvas units
    TextAlign alignment = TextAlign::Center;
    bool bold = false;
    bool wrap = true;
    bool shadow = true;  // a soft drop shadow for readability over the world
    void SetText(std::string t) { text = std::move(t); }
};

enum class ImageType { Simple = 0, Filled = 1 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 2 };

class Image : public Graphic {
    MIMICRY_COMPONENT(Image)
public:
    std::string sprite;   // content path of a PNG, empty for a plain shape
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1.f;  // 0..1, for Filled
    bool fillClockwise = true;
    int fillOrigin = 0;      // horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top; radial: 0 top
    float cornerRadius = 12.f;  // rounded plain shapes
    bool circle = false;        // drawn as an ellipse filling the rectangle
    Color outlineColor{0.f, 0.f, 0.f, 0.f};  // alpha 0: no outline
};

// Base of widgets that take input.
class Selectable : public Component, public PointerHandler {
public:
    bool interactable = true;
    Image* targetGraphic = nullptr;  // tinted by state; the Image on this object when null
    Image* tintedImage() const;      // targetGraphic, or the Image on this object
    Color normalColor = palette::kWhite;
    Color highlightedColor{0.95f, 0.95f, 1.f, 1.f};
    Color pressedColor{0.82f, 0.84f, 0.9f, 1.f};
    Color disabledColor{0.7f, 0.7f, 0.7f, 0.6f};

    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }
    bool focused() const;
    // The tint the state gives now.
    Color stateColor() const;
    RectTransform* rectTransform() const;
    bool IsInteractable() const;  // own flag and every ancestor's CanvasGroup

    void OnCreate() override;
    void OnPointerEnter(const PointerEventData&) override { hovered_ = true; }
    void OnPointerExit(const PointerEventData&) override { hovered_ = false; pressed_ = false; }
    void OnPointerDown(const PointerEventData&) override { pressed_ = true; }
    void OnPointerUp(const PointerEventData&) override { pressed_ = false; }
    // Keyboard: Enter on the focused widget (buttons click, toggles flip, ...).
    virtual void OnSubmit() {}
    // Keyboard: arrows on the focused widget; true when it used them.
    virtual bool OnMove(int /*dx*/, int /*dy*/) { return false; }

private:
    bool hovered_ = false;
    bool pressed_ = false;
};

class Button : public Selectable {
    MIMICRY_COMPONENT(Button)
public:
    Event<> onClick;
    void OnPointerClick(const PointerEventData&) override;
    void OnSubmit() override;
    // Raises onClick as a click would, when interactable and active.
    bool Press();
};

class ToggleGroup;

class Toggle : public Selectable {
    MIMICRY_COMPONENT(Toggle)
public:
    bool isOn = false;
    ToggleGroup* group = nullptr;
    Graphic* graphic = nullptr;  // shown only while on (the check mark)
    Event<bool> onValueChanged;

    void SetIsOn(bool on);                 // raises onValueChanged when it changes
    void SetIsOnWithoutNotify(bool on);
    void OnPointerClick(const PointerEventData&) override;
    void OnSubmit() override;
    void OnCreate() override;
    void OnDestroyed() override;
};

// At most one toggle of the group is on; with `allowSwitchOff` false, exactly one once any is.
class ToggleGroup : public Component {
    MIMICRY_COMPONENT(ToggleGroup)
public:
    bool allowSwitchOff = false;
    std::vector<Toggle*> toggles() const;
    Toggle* activeToggle() const;

private:
    friend class Toggle;
    void NotifyOn(Toggle& on);
    void Register(Toggle& t);
    void Unregister(Toggle& t);
    std::vector<Ref<Toggle>> toggles_;
};

class Slider : public Selectable {
    MIMICRY_COMPONENT(Slider)
public:
    float minValue = 0.f;
    float maxValue = 1.f;
    bool wholeNumbers = false;
    Color fillColor = palette::kProp;
    Event<float> onValueChanged;

    float value() const { return value_; }
    void SetValue(float v);  // clamped (and rounded with wholeNumbers); raises when it changes
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;

    void OnPointerDown(const PointerEventData& e) override;
    bool OnMove(int dx, int dy) override;
    // Engine: the pointer dragged to a canvas point while pressed.
    void DragTo(const glm::vec2& canvasPoint);

private:
    float value_ = 0.f;
};

class Dropdown : public Selectable {
    MIMICRY_COMPONENT(Dropdown)
public:
    std::vector<std::string> options;
    Event<int> onValueChanged;
    float fontSize = 32.f;

    int value() const { return value_; }
    void SetValue(int v);  // clamped to the options; raises when it changes
    void SetValueWithoutNotify(int v);
    void ClearOptions() { options.clear(); value_ = 0; }
    void AddOptions(const std::vector<std::string>& more) { options.insert(options.end(), more.begin(), more.end()); }
    const std::string& captionText() const;  // the shown option, empty without options
    void RefreshShownValue() {}              // the caption always shows the value

    // The list opens on click and closes on a choice, Escape or a click elsewhere.
    bool expanded() const { return expanded_; }
    void Show() { expanded_ = true; }
    void Hide() { expanded_ = false; }
    // Rectangle of option i in the open list (canvas units), below the widget.
    UIRect OptionRect(int i) const;

    void OnPointerClick(const PointerEventData& e) override;
    void OnSubmit() override;
    bool OnMove(int dx, int dy) override;

private:
    int value_ = 0;
    bool expanded_ = false;
};

class InputField : public Selectable {
    MIMICRY_COMPONENT(InputField)
public:
    std::string placeholder;
    int characterLimit = 0;  // 0: none; counts UTF-8 code points
    float fontSize = 32.f;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;  // focus left, or Enter
    Event<const std::string&> onSubmit;   // Enter

    const std::string& text() const { return text_; }
    void SetText(std::string t);  // cut to the limit; raises onValueChanged when it changes
    void SetTextWithoutNotify(std::string t);
    bool isFocused() const { return focused(); }
    void ActivateInputField();    // takes keyboard focus
    void DeactivateInputField();

    // Engine: typed text and Backspace while focused.
    void Type(std::string_view utf8);
    void Backspace();
    void OnSubmit() override;
    void OnPointerClick(const PointerEventData&) override { ActivateInputField(); }

    // The whole text is selected: what is typed next replaces it and Backspace clears it, so a
    // prefilled name changes by just typing. Taking the focus selects it, and so does Ctrl+A;
    // an arrow key puts the caret back at the end.
    bool allSelected() const { return allSelected_ && focused(); }
    void SelectAll() { allSelected_ = !text_.empty(); }
    void Deselect() { allSelected_ = false; }

private:
    std::string text_;
    bool allSelected_ = false;
};

// A vertical list whose content (the child named by `content`, or the first child) is taller
// than the view; the wheel and dragging scroll it. Children outside the view are not drawn.
class ScrollList : public Component, public PointerHandler {
    MIMICRY_COMPONENT(ScrollList)
public:
    RectTransform* content = nullptr;
    float scrollSensitivity = 60.f;  // canvas units per wheel step
    // 1 at the top, 0 at the bottom.
    float verticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float v);
    void ScrollBy(float canvasUnits);
    float scrollOffset() const { return offset_; }
    // Engine: content height and view height after layout.
    float overflow() const;

private:
    friend class UISystem;
    friend struct ui_detail::LayoutPass;
    float offset_ = 0.f;
    float contentHeight_ = 0.f;
    float viewHeight_ = 0.f;
};

enum class LayoutAxis { Vertical = 0, Horizontal = 1 };

// Places the active children of its object one after another. Children keep their own size
// along the axis (or their LayoutElement's preferred size) and stretch across it when
// `controlChildWidth` (vertical) / `controlChildHeight` (horizontal). A grid fills rows of
// `cellSize` cells.
class LayoutGroup : public Component {
public:
    float spacing = 8.f;
    glm::vec4 padding{0.f};  // left, top, right, bottom
    bool controlCrossSize = true;
    bool fitContent = false;  // grow this rectangle's size along the axis to fit the children
};
class VerticalLayoutGroup : public LayoutGroup {
    MIMICRY_COMPONENT(VerticalLayoutGroup)
};
class HorizontalLayoutGroup : public LayoutGroup {
    MIMICRY_COMPONENT(HorizontalLayoutGroup)
};
class GridLayoutGroup : public LayoutGroup {
    MIMICRY_COMPONENT(GridLayoutGroup)
public:
    glm::vec2 cellSize{200.f, 200.f};
};

// Preferred size of a child of a layout group; negative values keep the rectangle's own.
class LayoutElement : public Component {
    MIMICRY_COMPONENT(LayoutElement)
public:
    float preferredWidth = -1.f;
    float preferredHeight = -1.f;
    bool ignoreLayout = false;
};

// Fades and blocks a whole subtree.
class CanvasGroup : public Component {
    MIMICRY_COMPONENT(CanvasGroup)
public:
    float alpha = 1.f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Per-world widget state: layout, pointer, hover, focus. Reach it with UISystem::Of(world).
class UISystem {
public:
    explicit UISystem(World& world);
    ~UISystem();
    static UISystem& Of(World& world);

    // Lays out every active canvas for the current screen size (also done each input phase).
    void Layout();

    // Active canvases, bottom first.
    std::vector<Canvas*> canvases() const;

    // Finds an active object under any canvas by name ("StartButton"), depth first in drawing
    // order; "Panel/StartButton" walks names. nullptr when missing.
    GameObject* FindWidget(std::string_view nameOrPath) const;
    // Clicks the widget as a pointer would: a Button clicks, a Toggle flips, a Dropdown opens,
    // an InputField takes focus. False when missing, inactive or not interactable.
    bool Click(std::string_view nameOrPath);
    // The topmost hit widget at a screen point, with pointer events.
    Selectable* HitTest(const glm::vec2& screenPixels) const;

    // Pointer and keys (the input phase reads them from the world's devices; tests may call).
    void PointerMove(const glm::vec2& screenPixels);
    void PointerButton(bool down);
    void Scroll(float steps);  // positive scrolls up
    void AddText(std::string_view utf8);  // typed text for the focused input field
    void Key(std::string_view control);   // "tab", "enter", "escape", "backspace", arrows, "home", "end", "selectAll" (Ctrl+A)

    Selectable* focused() const { return focused_.get(); }
    void SetFocus(Selectable* widget);
    bool pointerOverUI() const { return pointerOver_; }
    // The open drop-down, if any (drawn on top of everything).
    Dropdown* openDropdown() const { return open_.get(); }
    glm::vec2 pointerScreen() const { return pointer_; }

    // Each frame's input phase (the system hooks itself in when made).
    void Update();

private:
    void LayoutChildren(RectTransform& rt, float scale, const glm::vec2& pivotScreen, float parentScale);
    void ForEachSelectable(const std::function<void(Selectable&)>& fn) const;
    Canvas* CanvasOf(const GameObject& object) const;

    World& world_;
    std::uint64_t hook_ = 0;
    glm::vec2 pointer_{-1.f};
    bool pointerDown_ = false;
    bool pointerOver_ = false;
    // The finger that is the pointer while it is down (the first to go down while none was).
    bool fingerHeld_ = false;
    std::int64_t finger_ = 0;
    Ref<Selectable> hovered_;
    Ref<Selectable> pressed_;
    Ref<Selectable> focused_;
    Ref<Dropdown> open_;
    Ref<ScrollList> hoveredScroll_;
    bool readDevices_ = true;
};

}  // namespace mimicry
