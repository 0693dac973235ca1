// Browser entry for the wire journey: puts the page's own wire modules on `window.tdWire`, so a
// journey can drive the real client in Chromium against the real service.
import { Api, apiBase } from '../../page/wire/api';
import { decodeFrame, encodeFrame, Opcode } from '../../page/wire/frame';
import { RealtimeClient } from '../../page/wire/realtime-client';
import { wsAddress } from '../../page/wire/address';

const tdWire = { Api, apiBase, decodeFrame, encodeFrame, Opcode, RealtimeClient, wsAddress };

export type TdWire = typeof tdWire;

(window as unknown as { tdWire: TdWire }).tdWire = tdWire;
