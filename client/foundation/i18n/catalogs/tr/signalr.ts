import type { Catalog } from '../../types';

const signalr: Catalog = {
  'signalr.voiceMoveFailed': 'Ses kanalı değiştirilemedi.',
  'signalr.voicePingDefaultLabel': 'bu sohbet',
  'signalr.voicePingInvite': '{actor} seni {label} için sesli sohbete çağırıyor',
};

export default signalr;
