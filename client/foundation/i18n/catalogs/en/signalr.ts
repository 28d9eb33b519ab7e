import type { Catalog } from '../../types';

const signalr: Catalog = {
  'signalr.voiceMoveFailed': 'The voice channel could not be changed.',
  'signalr.voicePingDefaultLabel': 'this conversation',
  'signalr.voicePingInvite': '{actor} is inviting you to voice chat for {label}',
};

export default signalr;
