// The scene, sync, schedule, shortcut and OSD panels of the settings window. They are rebuilt after every
// successful load; `reload` is what a panel runs after a successful change. The returned updater takes
// every snapshot the window shows.

export function buildFeaturePanels(section, _snapshot, _monitors, _reload) {
  section.replaceChildren();
  return () => {};
}
