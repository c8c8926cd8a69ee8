// The drag of a brightness slider, shared by the monitor cards, the sync panel and the quick panel: the
// output follows the thumb, `slider.dragging` is set by the events in `holdOn` and cleared by those in
// `releaseOn` (each followed by `onHoldChange`), and the change that ends a move clears it and hands on.
export function wireSliderDrag(slider, { holdOn, releaseOn = [], onHoldChange = () => {}, onChange }) {
  const { input, output } = slider;
  const track = (types, dragging) => {
    for (const type of types) {
      input.addEventListener(type, () => {
        slider.dragging = dragging;
        onHoldChange();
      });
    }
  };
  track(holdOn, true);
  track(releaseOn, false);
  input.addEventListener('input', () => (output.textContent = `${input.value}%`));
  input.addEventListener('change', () => {
    slider.dragging = false;
    onChange();
  });
}
