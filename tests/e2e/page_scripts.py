"""What the end-to-end tests do in the settings window's page, shared by the modules that do it."""

# Moves the card's slider and lets it go, as a pointer release does.
RELEASE_SLIDER = """
const [index, value] = arguments;
const input = document.querySelectorAll('article.monitor')[index].querySelector('input[type=range]');
input.value = String(value);
input.dispatchEvent(new Event('input', { bubbles: true }));
input.dispatchEvent(new Event('change', { bubbles: true }));
"""

CLICK_BUTTON = """
const [index, text] = arguments;
const card = document.querySelectorAll('article.monitor')[index];
[...card.querySelectorAll('button')].find((button) => button.textContent === text).click();
"""

# The colour status once the restore button is no longer busy.
COLOUR_STATUS_IS = """
const [text] = arguments;
const busy = document.getElementById('restore-colors').getAttribute('aria-busy') === 'true';
return !busy && document.getElementById('color-status').textContent === text;
"""

# Chooses a warm preset for the named monitor and applies it.
CHOOSE_AND_APPLY = """
const [name, kelvin] = arguments;
const select = document.querySelector(`select[aria-label="${name} 暖色色溫"]`);
select.value = kelvin;
select.dispatchEvent(new Event('change', { bubbles: true }));
document.querySelector(`button[aria-label="${name} 套用暖色"]`).click();
"""
