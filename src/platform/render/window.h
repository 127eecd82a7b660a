// The desktop window: resizable, hi-DPI aware. Its event pump feeds the input service.
#pragma once

#include <memory>
#include <string>

namespace bw {

class Input;

class Window {
 public:
  // Null with `error` filled when there is no display or SDL cannot make a window.
  static std::unique_ptr<Window> Create(const std::string& title, int w, int h, bool fullscreen, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Polls every pending platform event and forwards it to `input` (mouse positions in
  // drawable pixels). Returns false once the player closed the window.
  bool Pump(Input& input);
  // Size in drawable pixels (hi-DPI: larger than the window's size in points).
  int width() const;
  int height() const;
  void SetTitle(const std::string& title);
  // Full screen at the desktop's resolution, or back to a window; false when SDL refused.
  bool SetFullscreen(bool on);
  bool fullscreen() const;
  bool closeRequested() const { return m_Closed; }
  // False while the window is minimised or hidden: nothing of the game can be seen.
  bool shown() const { return !m_Minimized && !m_Hidden; }
  // Sleeps until a platform event arrives or `ms` pass (a minimised game need not spin).
  void WaitForEvents(int ms);

  void* sdlWindow() const { return m_Window; }  // SDL_Window*, for the renderer

 private:
  Window() = default;
  void* m_Window = nullptr;
  bool m_Closed = false;
  bool m_Minimized = false, m_Hidden = false;
  int m_LastW = 0, m_LastH = 0;
};

}  // namespace bw
