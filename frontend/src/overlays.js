// The small overlay windows.
import { makeElement } from './dom.js';

export function mountIdentifyOverlay(app, number) {
  document.body.classList.add('identifying');
  app.replaceChildren(makeElement('span', 'SORIVANE · 螢幕'), makeElement('strong', number));
}

// The OSD overlay's rows and notice handling are built with the OSD window.
export function mountOsdOverlay(app) {
  document.body.classList.add('brightness-overlay');
  app.replaceChildren();
}
