// Global shortcuts on X11: a passive key grab on the root window, on a
// connection of our own so the toolkit's event handling is not involved.
#include "global_shortcuts_backend.h"

#include <QHash>
#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

// Xlib names a type the way our result type is named.
#undef Status

namespace parlint::services {
namespace {

// Letters map to the lower-case keysym, so "C" gives XK_a + 2, which is XK_c; Shift is carried as
// a modifier instead. Function keys are consecutive, so "F12" gives XK_F1 + 11. An unknown name
// gives NoSymbol, which grab() turns into a failure.
KeySym keysymFor(const QString& key) {
  if (key.size() == 1) {
    const char16_t c = key[0].unicode();
    if (c >= u'A' && c <= u'Z') return XK_a + (c - u'A');
    if (c >= u'0' && c <= u'9') return XK_0 + (c - u'0');
  }
  if (key.size() > 1 && key[0] == u'F') return XK_F1 + (key.mid(1).toInt() - 1);
  static const QHash<QString, KeySym> named{{"Space", XK_space},   {"Up", XK_Up},        {"Down", XK_Down},
                                            {"Left", XK_Left},     {"Right", XK_Right},  {"Escape", XK_Escape},
                                            {"Enter", XK_Return},  {"Tab", XK_Tab},      {"Backspace", XK_BackSpace},
                                            {"Delete", XK_Delete}, {"Home", XK_Home},    {"End", XK_End},
                                            {"PageUp", XK_Prior},  {"PageDown", XK_Next}};
  return named.value(key, NoSymbol);
}

// Errors of a grab arrive asynchronously; the handler is process-wide, so it
// is installed only around our own synchronous requests.
int g_grabError = 0;
// Keeps the first error of a batch. While it is installed, a refused grab does not reach Xlib's
// default handler, which would end the process.
int recordError(Display*, XErrorEvent* e) {
  if (!g_grabError) g_grabError = e->error_code;
  return 0;
}

class X11Backend final : public ShortcutBackend {
 public:
  explicit X11Backend(Display* display) : display_(display) {
    Bool supported = False;
    // Asks the server to send repeats of a held key as presses without releases in between.
    // onKey() falls back to comparing time stamps where this is not supported.
    XkbSetDetectableAutoRepeat(display_, True, &supported);
    detectableRepeat_ = supported;
    // A passive grab matches the modifier state exactly, so each shortcut is grabbed once for
    // every mix of Caps Lock and Num Lock; otherwise it would stop working while a lock is on.
    lockMasks_ = {0, LockMask, numLockMask(), static_cast<unsigned>(LockMask) | numLockMask()};
    notifier_ = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11Backend::drain);
  }
  ~X11Backend() override {
    for (auto it = grabs_.cbegin(); it != grabs_.cend(); ++it) ungrab(it.value());
    XCloseDisplay(display_);
  }

  QString name() const override { return QStringLiteral("x11"); }
  int suppressedRepeats() const override { return suppressed_; }

  Status grab(int id, const ParsedShortcut& combo) override {
    const KeySym sym = keysymFor(combo.key);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    if (!code) return Failure{QStringLiteral("Bu tuş bu klavyede bulunmuyor.")};
    // Control+Shift is 4 | 1 = 5. With Caps Lock at 2 and Num Lock at 16, the loop below grabs the
    // states 5, 7, 21 and 23.
    Grab g{code, (combo.control ? ControlMask : 0u) | (combo.alt ? Mod1Mask : 0u) | (combo.shift ? ShiftMask : 0u)};
    // Lets errors of earlier requests reach the previous handler, so they are not taken for errors
    // of this grab.
    XSync(display_, False);
    g_grabError = 0;
    const auto previous = XSetErrorHandler(recordError);
    for (unsigned lock : lockMasks_)
      XGrabKey(display_, code, g.modifiers | lock, root(), True, GrabModeAsync, GrabModeAsync);
    // XGrabKey returns before the server has answered; this round trip brings in the errors before
    // g_grabError is read.
    XSync(display_, False);
    const int error = g_grabError;
    if (error) {
      ungrab(g);  // the combinations that did succeed
      XSync(display_, False);
    }
    XSetErrorHandler(previous);
    // XSync may have moved key events from the socket into Xlib's own queue, where the socket
    // notifier does not see them.
    queueDrain();
    if (error == BadAccess)
      return Failure{QStringLiteral("Kısayol kaydedilemedi: başka bir uygulama bu kombinasyonu kullanıyor.")};
    if (error) return Failure{QStringLiteral("Kısayol kaydedilemedi.")};
    grabs_.insert(id, g);
    return Done{};
  }

  void release(int id) override {
    const auto it = grabs_.constFind(id);
    if (it == grabs_.cend()) return;
    ungrab(*it);
    grabs_.remove(id);
    XSync(display_, False);
    queueDrain();
  }

 private:
  struct Grab {
    KeyCode code;
    unsigned modifiers;
    // True between a reported press and its release; tells a repeat from a new press.
    bool down = false;
  };

  Window root() const { return DefaultRootWindow(display_); }

  // Finds which modifier Num Lock is bound to. The map holds eight rows of max_keypermod key
  // codes: with four per row, index 17 lies in row 4, giving 1 << 4, which is Mod2Mask. That is
  // also the fallback when nothing is found.
  unsigned numLockMask() const {
    unsigned mask = 0;
    const KeyCode numLock = XKeysymToKeycode(display_, XK_Num_Lock);
    if (XModifierKeymap* map = XGetModifierMapping(display_)) {
      for (int m = 0; m < 8 && numLock; ++m)
        for (int k = 0; k < map->max_keypermod; ++k)
          if (map->modifiermap[m * map->max_keypermod + k] == numLock) mask = 1u << m;
      XFreeModifiermap(map);
    }
    return mask ? mask : Mod2Mask;
  }

  void ungrab(const Grab& g) {
    for (unsigned lock : lockMasks_) XUngrabKey(display_, g.code, g.modifiers | lock, root());
  }

  void queueDrain() { QMetaObject::invokeMethod(this, &X11Backend::drain, Qt::QueuedConnection); }

  // Empties Xlib's queue and discards events other than keys. XPending is asked anew each round
  // because onKey() may take an event itself.
  void drain() {
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == KeyPress)
        onKey(e.xkey, true);
      else if (e.type == KeyRelease)
        onKey(e.xkey, false);
    }
  }

  void onKey(const XKeyEvent& key, bool press) {
    const unsigned relevant = (ControlMask | Mod1Mask | ShiftMask);
    for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
      Grab& g = it.value();
      if (g.code != key.keycode) continue;
      if (press) {
        // Lock bits are masked out, so the comparison sees just the modifiers stored in the grab.
        if ((key.state & relevant) != g.modifiers) continue;
        if (g.down) {
          ++suppressed_;  // auto-repeat while held
          return;
        }
        g.down = true;
        if (onEvent) onEvent(it.key(), true);
        return;
      }
      // Modifiers are not compared on release, since the user may let go of Control before the
      // key. The down flag picks the right grab when several share a key code.
      if (!g.down) continue;
      if (!detectableRepeat_ && XPending(display_)) {
        // Without detectable auto-repeat a repeat is a release and a press
        // with the same time stamp.
        XEvent next;
        // XPeekEvent would block on an empty queue, hence the XPending test above.
        XPeekEvent(display_, &next);
        if (next.type == KeyPress && next.xkey.keycode == key.keycode && next.xkey.time == key.time) {
          XNextEvent(display_, &next);
          ++suppressed_;
          return;
        }
      }
      g.down = false;
      // Returning right after the callback means a change it makes to grabs_ cannot upset this
      // loop.
      if (onEvent) onEvent(it.key(), false);
      return;
    }
  }

  Display* display_;
  QSocketNotifier* notifier_ = nullptr;
  bool detectableRepeat_ = false;
  QList<unsigned> lockMasks_;
  QHash<int, Grab> grabs_;
  int suppressed_ = 0;
};

}  // namespace

std::unique_ptr<ShortcutBackend> make_x11_shortcut_backend(const QByteArray& display, QString* error) {
  // A null name makes Xlib use the DISPLAY environment variable. The backend takes over the
  // connection and closes it in its destructor.
  Display* d = XOpenDisplay(display.isEmpty() ? nullptr : display.constData());
  if (!d) {
    if (error) *error = QStringLiteral("cannot open X display ") + QString::fromLocal8Bit(display);
    return nullptr;
  }
  return std::make_unique<X11Backend>(d);
}

}  // namespace parlint::services
