// The tray's quick panel; its cards, scenes and restore buttons are built with the quick panel window.

export function mountQuickPanel(app) {
  document.body.classList.add('quick-panel');
  app.replaceChildren();
}
