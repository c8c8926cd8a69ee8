// Runs inside the page after the fake shell: the core's `automation_command`, with the argument reader's
// texts and each operation's checks in the core's order, working on the fake core's monitors and snapshot.
export function installFakeAutomation() {
  const fake = window.__fake;
  const core = fake.core;
  let idCounter = 0;

  // The argument reader's failure texts.
  const describe = (value) => {
    if (value === null) return 'null';
    if (typeof value === 'boolean') return `boolean \`${value}\``;
    if (typeof value === 'number') return Number.isInteger(value) ? `integer \`${value}\`` : `floating point \`${value}\``;
    if (typeof value === 'string') return `string ${JSON.stringify(value)}`;
    return Array.isArray(value) ? 'sequence' : 'map';
  };
  const invalidType = (value, expected) => `invalid type: ${describe(value)}, expected ${expected}`;
  const isObject = (value) => typeof value === 'object' && value !== null && !Array.isArray(value);
  const readText = (value) => {
    if (typeof value !== 'string') throw invalidType(value, 'a string');
    return value;
  };
  const readBool = (value) => {
    if (typeof value !== 'boolean') throw invalidType(value, 'a boolean');
    return value;
  };
  const readDays = (value) => {
    if (!Array.isArray(value)) throw invalidType(value, 'a sequence');
    return value.map((day) => {
      if (!Number.isInteger(day)) throw invalidType(day, 'u32');
      if (day < 0 || day > 4294967295) throw `invalid value: ${describe(day)}, expected u32`;
      return day;
    });
  };
  const readMode = (value) => {
    let name = value;
    if (isObject(value)) {
      const keys = Object.keys(value);
      if (keys.length !== 1) throw 'invalid value: map, expected map with a single key';
      name = keys[0];
      const unit = value[name];
      if (unit !== null && !(isObject(unit) && Object.keys(unit).length === 0)) throw invalidType(unit, 'unit');
    } else if (typeof value !== 'string') {
      throw invalidType(value, 'string or map');
    }
    if (name !== 'relative' && name !== 'absolute') throw `unknown variant \`${name}\`, expected \`relative\` or \`absolute\``;
    return name;
  };
  const readMembers = (value) => {
    if (!Array.isArray(value)) throw invalidType(value, 'a sequence');
    return value.map(readText);
  };
  // Fields in key order, as the reader meets them; then the first missing required one in field order.
  const readRecord = (value, fields, expected, defaults = {}) => {
    if (!isObject(value)) throw invalidType(value, expected);
    const record = { ...defaults };
    for (const key of Object.keys(value).sort()) {
      if (Object.hasOwn(fields, key)) record[key] = fields[key](value[key]);
    }
    for (const key of Object.keys(fields)) if (!Object.hasOwn(record, key)) throw `missing field \`${key}\``;
    return record;
  };
  const readSchedule = (value) =>
    readRecord(value, { id: readText, scene_id: readText, time: readText, days: readDays, enabled: readBool }, 'struct Schedule');
  const readSync = (value) =>
    readRecord(value, { enabled: readBool, mode: readMode, members: readMembers }, 'struct SyncSettings', {
      enabled: false,
      mode: 'relative',
      members: [],
    });
  const VARIANTS = {
    save_scene: [{ id: (v) => (v === null ? null : readText(v)), name: readText }, { id: null }],
    rename_scene: [{ id: readText, name: readText }],
    delete_scene: [{ id: readText }],
    apply_scene: [{ id: readText }],
    save_schedule: [{ schedule: readSchedule }],
    delete_schedule: [{ id: readText }],
    set_sync: [{ sync: readSync }],
    set_osd: [{ enabled: readBool }],
    preview_osd: [{}],
  };
  const readCommand = (value) => {
    if (!isObject(value)) throw invalidType(value, 'internally tagged enum AutomationCommand');
    if (!Object.hasOwn(value, 'kind')) throw 'missing field `kind`';
    if (typeof value.kind !== 'string') throw invalidType(value.kind, 'variant identifier');
    if (!Object.hasOwn(VARIANTS, value.kind)) {
      const names = Object.keys(VARIANTS).map((name) => `\`${name}\``).join(', ');
      throw `unknown variant \`${value.kind}\`, expected one of ${names}`;
    }
    const [fields, defaults] = VARIANTS[value.kind];
    const { kind: _, ...content } = value;
    return { kind: value.kind, ...readRecord(content, fields, '', defaults) };
  };

  // The operations' checks and texts.
  const stableKey = (entry) => entry.details.persistent_id || null;
  const levelOf = (entry) => (entry.brightness === null ? null : (core.snapshot.brightness[entry.id] ?? entry.brightness));
  const newItemId = () => `${Date.now()}-${idCounter++}`;
  const sceneName = (name) => {
    const trimmed = name.trim();
    const length = [...trimmed].length;
    if (length === 0 || length > 40) throw '情境名稱須為 1–40 個字元';
    return trimmed;
  };
  const checkTime = ({ time, days }) => {
    const match = /^\s*(\d{1,2}):\s*(\d{1,2})$/.exec(time);
    if (new TextEncoder().encode(time).length !== 5 || !match || Number(match[1]) > 23 || Number(match[2]) > 59) {
      throw '排程時間必須為 HH:MM';
    }
    if (days.length === 0 || days.some((day) => day > 6)) throw '請至少選擇一個有效的星期';
  };
  const sortedKeys = (object) => Object.keys(object).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  // Every edit works on a copy that replaces the settings only when the save would succeed.
  const commit = (edit) => {
    if (core.snapshot.storage_error) throw core.snapshot.storage_error;
    const copy = JSON.parse(JSON.stringify(core.snapshot.settings));
    edit(copy);
    core.snapshot.settings = copy;
  };
  const showNotice = (title, changes) => {
    if (!core.snapshot.settings.osd_enabled || changes.length === 0) return;
    const sequence = (core.snapshot.osd?.sequence ?? 0) + 1;
    core.snapshot.osd = { sequence, title, changes, message: null };
  };
  const recordNotice = (title, changes, errors) => {
    showNotice(title, changes);
    const summary =
      errors.length === 0 ? `${title}：已調整 ${changes.length} 台螢幕` : `${title}：已調整 ${changes.length} 台；${errors.join('；')}`;
    core.snapshot.last_action = summary;
    if (errors.length > 0 || changes.length === 0) throw summary;
  };
  const sceneTargets = () => {
    const targets = {};
    for (const entry of core.monitors) {
      const key = stableKey(entry);
      const percent = levelOf(entry);
      if (key !== null && percent !== null) targets[key] = { name: entry.name, percent, input_source: entry.input_source };
    }
    return Object.fromEntries(sortedKeys(targets).map((key) => [key, targets[key]]));
  };

  const operations = {
    save_scene({ id, name }) {
      const trimmed = sceneName(name);
      const targets = sceneTargets();
      if (Object.keys(targets).length === 0) throw '沒有可讀取且具有唯一識別的螢幕，無法儲存情境';
      commit((settings) => {
        if (id === null) {
          if (settings.scenes.length >= 32) throw '最多可儲存 32 組情境';
          settings.scenes.push({ id: newItemId(), name: trimmed, targets });
          return;
        }
        const scene = settings.scenes.find((candidate) => candidate.id === id);
        if (!scene) throw '情境不存在';
        Object.assign(scene, { name: trimmed, targets });
      });
    },
    rename_scene({ id, name }) {
      const trimmed = sceneName(name);
      commit((settings) => {
        const scene = settings.scenes.find((candidate) => candidate.id === id);
        if (!scene) throw '情境不存在';
        scene.name = trimmed;
      });
    },
    delete_scene({ id }) {
      commit((settings) => {
        settings.scenes = settings.scenes.filter((scene) => scene.id !== id);
        settings.schedules = settings.schedules.filter((schedule) => schedule.scene_id !== id);
      });
      if (core.snapshot.active_scene === id) core.snapshot.active_scene = null;
    },
    apply_scene({ id }) {
      const scene = core.snapshot.settings.scenes.find((candidate) => candidate.id === id);
      if (!scene) throw '情境不存在';
      core.snapshot.pending_scheduled_displays = 0;
      const changes = [];
      const errors = [];
      for (const key of sortedKeys(scene.targets)) {
        const target = scene.targets[key];
        const entry = core.monitors.find((candidate) => stableKey(candidate) === key && levelOf(candidate) !== null);
        if (!entry) {
          errors.push(`${target.name} 未連接或無法控制`);
          continue;
        }
        core.snapshot.brightness[entry.id] = target.percent;
        changes.push({ name: entry.name, percent: target.percent });
      }
      try {
        recordNotice(`情境 · ${scene.name}`, changes, errors);
      } finally {
        if (changes.length > 0) core.snapshot.active_scene = id;
      }
    },
    save_schedule({ schedule }) {
      checkTime(schedule);
      const days = [...new Set(schedule.days)].sort((a, b) => a - b);
      commit((settings) => {
        if (!settings.scenes.some((scene) => scene.id === schedule.scene_id)) throw '請選擇存在的情境';
        if (schedule.id !== '') {
          const index = settings.schedules.findIndex((candidate) => candidate.id === schedule.id);
          if (index < 0) throw '排程不存在';
          settings.schedules[index] = { ...schedule, days };
          return;
        }
        if (settings.schedules.length >= 64) throw '最多可儲存 64 個排程';
        settings.schedules.push({ ...schedule, id: newItemId(), days });
      });
    },
    delete_schedule({ id }) {
      commit((settings) => {
        settings.schedules = settings.schedules.filter((schedule) => schedule.id !== id);
      });
    },
    set_sync({ sync }) {
      commit((settings) => (settings.sync = sync));
    },
    set_osd({ enabled }) {
      commit((settings) => (settings.osd_enabled = enabled));
      if (!enabled) core.snapshot.osd = null;
    },
    preview_osd() {
      if (!core.snapshot.settings.osd_enabled) throw '請先啟用亮度浮層';
      const changes = core.monitors.filter((entry) => levelOf(entry) !== null).map((entry) => ({ name: entry.name, percent: levelOf(entry) }));
      showNotice('亮度浮層預覽', changes);
    },
  };

  fake.extend({
    automation_command(args) {
      if (!Object.hasOwn(args, 'command')) {
        throw 'invalid args `command` for command `automation_command`: command automation_command missing required key command';
      }
      let command;
      try {
        command = readCommand(args.command);
      } catch (failure) {
        throw `invalid args \`command\` for command \`automation_command\`: ${failure}`;
      }
      operations[command.kind](command);
      return null;
    },
  });
}
