// Keeps the game archive non-empty before any subsystem lands.
namespace bw { int g_GameLinkAnchor = 0; }
