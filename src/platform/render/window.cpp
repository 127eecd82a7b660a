/*
 * Opens a desktop window through SDL and turns its events into calls on the input service. Create
 * starts SDL's video and event subsystems and returns an owned window; the destructor closes it
 * and gives those subsystems back. Between the two, Pump is meant to run regularly: it compares
 * the pixel size with the last one reported, drains the event queue, keeps the closed, minimised
 * and hidden flags up to date, and rescales mouse coordinates before passing events on.
 */
#include "platform/render/window.h"

#include <SDL.h>

#include "platform/io/input.h"
#include "platform/render/internal/render_impl.h"

namespace bw {

std::unique_ptr<Window> Window::Create(const std::string& title, int w, int h, bool fullscreen, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("cannot start the video system: ") + SDL_GetError();
    return nullptr;
  }
  // Controllers are optional: a machine without them still gets a window.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // One bad side replaces both: a request for 800 by 0 opens at 1280 by 720, not 800 by 720.
  if (w <= 0 || h <= 0) {
    w = 1280;
    h = 720;
  }
  SDL_Window* win = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!win) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    // SDL counts subsystem starts, so this pairs with the video and event start above.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(win, 320, 180);
  std::unique_ptr<Window> out(new Window());
  out->m_Window = win;
  return out;
}

Window::~Window() {
  if (!m_Window) return;
  // The scene's renderer may outlive the window; its SDL renderer must go first.
  DetachRenderersOf(static_cast<SDL_Window*>(m_Window));
  SDL_DestroyWindow(static_cast<SDL_Window*>(m_Window));
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int Window::width() const {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(static_cast<SDL_Window*>(m_Window), &w, &h);
  return w;
}

int Window::height() const {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(static_cast<SDL_Window*>(m_Window), &w, &h);
  return h;
}

void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(static_cast<SDL_Window*>(m_Window), title.c_str()); }

void Window::WaitForEvents(int ms) { SDL_WaitEventTimeout(nullptr, ms); }

bool Window::SetFullscreen(bool on) {
  auto* w = static_cast<SDL_Window*>(m_Window);
  // SDL reports success as 0; a null window gives false without reaching SDL.
  return w && SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool Window::fullscreen() const {
  auto* w = static_cast<SDL_Window*>(m_Window);
  // The desktop full screen flag contains the SDL_WINDOW_FULLSCREEN bit, so this test also matches
  // the mode SetFullscreen uses.
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool Window::Pump(Input& input) {
  auto* win = static_cast<SDL_Window*>(m_Window);
  int pw = 0, ph = 0, lw = 0, lh = 0;
  SDL_GetWindowSizeInPixels(win, &pw, &ph);
  SDL_GetWindowSize(win, &lw, &lh);
  // Mouse events come in window points; everything else in the game uses drawable pixels.
  float sx = lw > 0 ? static_cast<float>(pw) / lw : 1.0f, sy = lh > 0 ? static_cast<float>(ph) / lh : 1.0f;
  // The cast drops the fraction towards zero: at a factor of 1.5, a value of 3 becomes 4.
  auto scale = [](Sint32 v, float k) { return static_cast<Sint32>(v * k); };
  // The last size starts at 0 by 0, so the first pump reports any real size; later ones report
  // only a difference.
  if (pw != m_LastW || ph != m_LastH) {
    m_LastW = pw;
    m_LastH = ph;
    input.SetScreenSize(pw, ph);
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        m_Closed = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) m_Closed = true;
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) m_Minimized = true;
        if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_MAXIMIZED) m_Minimized = false;
        if (e.window.event == SDL_WINDOWEVENT_HIDDEN) m_Hidden = true;
        if (e.window.event == SDL_WINDOWEVENT_SHOWN) m_Hidden = false;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
          // Measured again inside the loop, so mouse events queued behind the resize are scaled by
          // the new ratio.
          SDL_GetWindowSizeInPixels(win, &pw, &ph);
          SDL_GetWindowSize(win, &lw, &lh);
          sx = lw > 0 ? static_cast<float>(pw) / lw : 1.0f;
          sy = lh > 0 ? static_cast<float>(ph) / lh : 1.0f;
          if (pw != m_LastW || ph != m_LastH) {
            m_LastW = pw;
            m_LastH = ph;
            input.SetScreenSize(pw, ph);
          }
        }
        break;
      case SDL_MOUSEMOTION:
        e.motion.x = scale(e.motion.x, sx);
        e.motion.y = scale(e.motion.y, sy);
        e.motion.xrel = scale(e.motion.xrel, sx);
        e.motion.yrel = scale(e.motion.yrel, sy);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        e.button.x = scale(e.button.x, sx);
        e.button.y = scale(e.button.y, sy);
        break;
      default:
        break;
    }
    input.HandleEvent(&e);
  }
  // Nothing here lowers m_Closed, so once it is set every later call returns false too, after
  // still draining the queue.
  return !m_Closed;
}

}  // namespace bw
