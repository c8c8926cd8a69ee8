// Every window loads the same page; the query says which of the four modes it shows.

export function chooseMode(search) {
  const query = new URLSearchParams(search);
  if (query.get('quick') === '1') return { mode: 'quick' };
  if (query.get('osd') === '1') return { mode: 'osd' };
  const identify = query.get('identify');
  if (identify !== null && /^[0-9]+$/.test(identify)) return { mode: 'identify', number: identify };
  return { mode: 'settings' };
}
